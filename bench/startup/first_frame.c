/* Starts a program and exits once its first frame is on screen: when the pixel
 * at the middle of a 1280x720 window at (0,0) shows the light page background
 * (#E0E0E0). Timing this whole command times the program's start to its first
 * frame, plus a constant of our own. Meant for Xvfb, where windows sit at (0,0)
 * on a black root. Exit status 0 on a frame, 1 on a time-out (10 s, or the
 * seconds of -t: a program run under valgrind needs far longer). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  double limit = 10;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-t") == 0) {
    limit = atof(argv[2]);
    first = 3;
  }
  if (argc <= first || limit <= 0) {
    fprintf(stderr, "usage: %s [-t SECONDS] PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  const Window root = DefaultRootWindow(display);
  const double deadline = now() + limit;
  int shown = 0;
  while (!shown && now() < deadline) {
    XImage* pixel = XGetImage(display, root, 640, 360, 1, 1, AllPlanes, ZPixmap);
    if (pixel != NULL) {
      shown = (XGetPixel(pixel, 0, 0) & 0xffffff) == 0xe0e0e0;
      XDestroyImage(pixel);
    }
    if (!shown)
      usleep(1000);
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  XCloseDisplay(display);
  return shown ? 0 : 1;
}
