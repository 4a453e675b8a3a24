/* Launch to the first entry on screen against a directory of N businesses, and
 * the whole process's memory once both overviews are loaded.
 *
 *   first_entry [--count N] [--runs R] [--cold] [--proxy COMMAND] KIVO_SERVER KIVO_UI
 *
 * Starts KIVO_SERVER with N generated businesses (default 10,000, about twice
 * as many job listings) on 127.0.0.1 with a port of its own choice, then
 * starts KIVO_UI against it R times (default 5), one after the other:
 *   - first entry: from the start of KIVO_UI until the first group's header
 *     (the primary colour, #1976D2) is on screen where it sits in the wide
 *     1280x720 window at (0,0) (meant for Xvfb, which has no window manager);
 *     beside the wall time, the CPU time of the whole process and of its main
 *     thread at that moment;
 *   - loaded: once the process has used less than 20 ms of CPU in a second
 *     (both overviews are decoded and laid out), its resident memory (all of
 *     it, and the anonymous part: the heap and the threads' stacks) and its
 *     peak resident memory.
 * The server's reply cache is filled before the first run (both overviews are
 * fetched once), so that every run times the client; --cold starts a fresh
 * server for every run instead, which adds the server's first answers. One
 * more run goes first and is not counted: the first GTK program on a fresh X
 * server sets up GLX for the server's visuals (about 0.1 s and 50 MiB more),
 * and the programs after it find them noted on the root window.
 * With --proxy, KIVO_UI talks to the server through COMMAND, started with the
 * server's port as its last argument: it prints "listening on PORT" first, and
 * on SIGUSR1 a line "wire: N bytes to the client, M to the server" of what it
 * carried since the last one (bench/startup/paced_proxy.py, a school's link):
 * the bytes to the client are reported with each run, and a run is loaded
 * only once a second has also passed without any.
 * Everything is bounded: 20 s to the first entry, 30 s to settle, then the
 * program and at the end the server are stopped. Exit status 0 when every run
 * showed an entry. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxRuns = 50 };

static const int kProbeX = 640;
static const int kProbeY = 97;
static const unsigned long kGroupHeaderColour = 0x1976d2;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void sleep_ms(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* utime + stime of /proc/PID[/task/TID]/stat, in seconds; -1 when unreadable. */
static double cpu_seconds(const char* stat_path) {
  FILE* file = fopen(stat_path, "r");
  if (file == NULL)
    return -1;
  char text[1024];
  size_t size = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[size] = '\0';
  /* The fields after the command's closing parenthesis: utime and stime are
   * the 12th and 13th of them. */
  const char* fields = strrchr(text, ')');
  if (fields == NULL)
    return -1;
  unsigned long utime = 0;
  unsigned long stime = 0;
  if (sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
      2)
    return -1;
  return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

/* A "Name:   1234 kB" line of /proc/PID/status, in MiB; -1 when missing. */
static double status_mib(pid_t pid, const char* name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL)
    return -1;
  char line[256];
  double mib = -1;
  const size_t length = strlen(name);
  while (fgets(line, sizeof line, file) != NULL) {
    if (strncmp(line, name, length) == 0 && line[length] == ':') {
      mib = atof(line + length + 1) / 1024.0;
      break;
    }
  }
  fclose(file);
  return mib;
}

struct Server {
  pid_t pid;
  int port;
};

struct Proxy {
  pid_t pid;
  int port;
  FILE* lines;
};

/* Starts `command` with the server's port as its last argument and reads its
 * port from its first line ("listening on PORT"). */
static int start_proxy(const char* command, int server_port, struct Proxy* proxy) {
  int out[2];
  if (pipe(out) != 0)
    return -1;
  char port[16];
  snprintf(port, sizeof port, "%d", server_port);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", "exec $0 \"$1\"", command, port, (char*)NULL);
    _exit(127);
  }
  close(out[1]);
  proxy->pid = pid;
  proxy->lines = fdopen(out[0], "r");
  proxy->port = 0;
  char line[256];
  if (fgets(line, sizeof line, proxy->lines) != NULL && strncmp(line, "listening on ", 13) == 0)
    proxy->port = atoi(line + 13);
  if (proxy->port == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    fclose(proxy->lines);
    proxy->pid = 0;
    return -1;
  }
  return 0;
}

/* The bytes the proxy carried to the client since its last report, in MB. */
static double proxy_report(struct Proxy* proxy) {
  kill(proxy->pid, SIGUSR1);
  char line[256];
  long long down = -1;
  if (fgets(line, sizeof line, proxy->lines) != NULL)
    sscanf(line, "wire: %lld", &down);
  return (double)down / 1e6;
}

static void stop_proxy(struct Proxy* proxy) {
  if (proxy->pid == 0)
    return;
  kill(proxy->pid, SIGTERM);
  waitpid(proxy->pid, NULL, 0);
  fclose(proxy->lines);
  proxy->pid = 0;
}

/* Starts the server on a free loopback port and reads the port from its
 * first line ("listening on http://127.0.0.1:PORT/kivo-api"). */
static int start_server(const char* program, const char* count, struct Server* server) {
  int out[2];
  if (pipe(out) != 0)
    return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    /* Its log of every request would bury the figures. */
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execl(program, program, "--listen", "127.0.0.1:0", "--demo-size", count, (char*)NULL);
    _exit(127);
  }
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[512];
  server->pid = pid;
  server->port = 0;
  while (server->port == 0 && fgets(line, sizeof line, lines) != NULL) {
    const char* origin = strstr(line, "listening on http://127.0.0.1:");
    if (origin != NULL)
      server->port = atoi(origin + strlen("listening on http://127.0.0.1:"));
  }
  /* The rest of its output is not read: the pipe is closed, and the server
   * writes nothing more unless something fails. */
  fclose(lines);
  if (server->port == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    return -1;
  }
  return 0;
}

static void stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
}

/* Fetches PATH from the server and throws the reply away; its reply cache
 * keeps it. */
static int fetch(int port, const char* path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
    close(fd);
    return -1;
  }
  char request[512];
  int length =
      snprintf(request, sizeof request,
               "GET /kivo-api%s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", path);
  if (write(fd, request, (size_t)length) != length) {
    close(fd);
    return -1;
  }
  char buffer[65536];
  long total = 0;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    total += n;
  close(fd);
  return total > 0 ? 0 : -1;
}

static int warm(int port) {
  return fetch(port, "/businessdata/overview/types") == 0 &&
                 fetch(port, "/businessdata/overview/jobs") == 0
             ? 0
             : -1;
}

struct Run {
  double entry_wall;
  double entry_cpu;
  double entry_main_cpu;
  double settled_wall;
  double resident;
  double resident_anon;
  double peak;
  double wire_mb; /* to the client through the proxy; -1 without one */
};

static int group_header_shown(Display* display) {
  XImage* pixel =
      XGetImage(display, DefaultRootWindow(display), kProbeX, kProbeY, 1, 1, AllPlanes, ZPixmap);
  if (pixel == NULL)
    return 0;
  const int shown = (XGetPixel(pixel, 0, 0) & 0xffffff) == kGroupHeaderColour;
  XDestroyImage(pixel);
  return shown;
}

/* One start of `ui` against `port`; `proxy` (null without one) is the link it
 * goes through, whose bytes are counted into the run. */
static int run_once(Display* display, const char* ui, int port, struct Proxy* proxy,
                    struct Run* run) {
  char address[128];
  snprintf(address, sizeof address, "http://127.0.0.1:%d/kivo-api", port);
  const double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("KIVO_API_ADDRESS", address, 1);
    execl(ui, ui, (char*)NULL);
    _exit(127);
  }
  char stat_path[64];
  char main_stat_path[96];
  snprintf(stat_path, sizeof stat_path, "/proc/%d/stat", (int)pid);
  snprintf(main_stat_path, sizeof main_stat_path, "/proc/%d/task/%d/stat", (int)pid, (int)pid);

  int shown = 0;
  while (!shown && now() < start + 20) {
    shown = group_header_shown(display);
    if (!shown)
      sleep_ms(1);
  }
  run->wire_mb = proxy != NULL ? 0 : -1;
  if (!shown) {
    stop(pid);
    if (proxy != NULL)
      proxy_report(proxy);
    return -1;
  }
  run->entry_wall = now() - start;
  run->entry_cpu = cpu_seconds(stat_path);
  run->entry_main_cpu = cpu_seconds(main_stat_path);

  /* Settled: less than 20 ms of CPU over the last second and, through a
   * proxy, no byte carried in it (over a slow link the program idles while a
   * reply is still arriving). */
  double window_start = now();
  double window_cpu = cpu_seconds(stat_path);
  while (now() < start + 30) {
    sleep_ms(100);
    if (now() - window_start < 1.0)
      continue;
    const double cpu = cpu_seconds(stat_path);
    const double carried = proxy != NULL ? proxy_report(proxy) : 0;
    if (proxy != NULL)
      run->wire_mb += carried;
    if (cpu - window_cpu < 0.02 && carried == 0)
      break;
    window_start = now();
    window_cpu = cpu;
  }
  run->settled_wall = now() - start;
  run->resident = status_mib(pid, "VmRSS");
  run->resident_anon = status_mib(pid, "RssAnon");
  run->peak = status_mib(pid, "VmHWM");
  stop(pid);
  if (proxy != NULL)
    run->wire_mb += proxy_report(proxy);
  return 0;
}

static int compare(const void* a, const void* b) {
  const double x = *(const double*)a;
  const double y = *(const double*)b;
  return (x > y) - (x < y);
}

/* Median and range of one figure over the runs. */
static void summarise(const char* name, const char* unit, const struct Run* runs, int count,
                      size_t offset, double scale) {
  double values[kMaxRuns];
  for (int i = 0; i < count; ++i)
    values[i] = *(const double*)((const char*)&runs[i] + offset) * scale;
  qsort(values, (size_t)count, sizeof values[0], compare);
  const double median =
      count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
  printf("%-34s %8.3f %s (%.3f-%.3f)\n", name, median, unit, values[0], values[count - 1]);
}

int main(int argc, char** argv) {
  const char* count = "10000";
  int runs = 5;
  int cold = 0;
  const char* proxy_command = NULL;
  int arg = 1;
  for (; arg < argc && strncmp(argv[arg], "--", 2) == 0; ++arg) {
    if (strcmp(argv[arg], "--count") == 0 && arg + 1 < argc)
      count = argv[++arg];
    else if (strcmp(argv[arg], "--runs") == 0 && arg + 1 < argc)
      runs = atoi(argv[++arg]);
    else if (strcmp(argv[arg], "--cold") == 0)
      cold = 1;
    else if (strcmp(argv[arg], "--proxy") == 0 && arg + 1 < argc)
      proxy_command = argv[++arg];
    else
      break;
  }
  if (argc - arg != 2 || runs < 1 || runs > kMaxRuns) {
    fprintf(stderr,
            "usage: %s [--count N] [--runs R (1-%d)] [--cold] [--proxy COMMAND] KIVO_SERVER "
            "KIVO_UI\n",
            argv[0], kMaxRuns);
    return 2;
  }
  const char* server_program = argv[arg];
  const char* ui = argv[arg + 1];
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "no display\n");
    return 2;
  }

  struct Server server = {0, 0};
  struct Proxy proxy = {0, 0, NULL};
  struct Run results[kMaxRuns];
  int failures = 0;
  printf(
      "%d businesses, %s server; per run: first entry (wall, process CPU, main-thread CPU), "
      "loaded (wall, resident, anonymous, peak)%s\n",
      atoi(count), cold ? "cold" : "warm", proxy_command ? ", bytes to the client" : "");
  for (int i = -1; i < runs; ++i) {
    if (server.pid == 0 || cold) {
      if (server.pid != 0)
        stop(server.pid);
      if (start_server(server_program, count, &server) != 0 || (!cold && warm(server.port) != 0)) {
        fprintf(stderr, "the server did not start\n");
        if (server.pid != 0)
          stop(server.pid);
        return 1;
      }
      stop_proxy(&proxy);
      if (proxy_command != NULL && start_proxy(proxy_command, server.port, &proxy) != 0) {
        fprintf(stderr, "the proxy did not start\n");
        stop(server.pid);
        return 1;
      }
    }
    struct Run warm_up;
    struct Run* run = i < 0 ? &warm_up : &results[i - failures];
    const int run_failed = proxy.pid ? run_once(display, ui, proxy.port, &proxy, run)
                                     : run_once(display, ui, server.port, NULL, run);
    if (run_failed != 0) {
      printf("run %d: no entry within 20 s\n", i + 1);
      if (i < 0) {
        stop_proxy(&proxy);
        stop(server.pid);
        return 1;
      }
      ++failures;
      continue;
    }
    if (i < 0) {
      printf("warm-up: %.3f s, %.1f MiB\n", run->entry_wall, run->resident);
      sleep_ms(200);
      continue;
    }
    printf("run %d: %.3f s, %.3f s, %.3f s; %.2f s, %.1f MiB, %.1f MiB, %.1f MiB", i + 1,
           run->entry_wall, run->entry_cpu, run->entry_main_cpu, run->settled_wall, run->resident,
           run->resident_anon, run->peak);
    if (proxy.pid)
      printf("; %.3f MB", run->wire_mb);
    printf("\n");
    fflush(stdout);
    /* The next start finds an empty root window. */
    sleep_ms(200);
  }
  stop_proxy(&proxy);
  stop(server.pid);
  XCloseDisplay(display);

  const int shown = runs - failures;
  if (shown > 0) {
    printf("median (range) of %d runs:\n", shown);
    summarise("first entry, wall", "s", results, shown, offsetof(struct Run, entry_wall), 1);
    summarise("first entry, process CPU", "s", results, shown, offsetof(struct Run, entry_cpu), 1);
    summarise("first entry, main-thread CPU", "s", results, shown,
              offsetof(struct Run, entry_main_cpu), 1);
    summarise("both loaded, resident", "MiB", results, shown, offsetof(struct Run, resident), 1);
    summarise("both loaded, anonymous", "MiB", results, shown, offsetof(struct Run, resident_anon),
              1);
    summarise("peak resident", "MiB", results, shown, offsetof(struct Run, peak), 1);
    if (proxy_command != NULL)
      summarise("bytes to the client", "MB", results, shown, offsetof(struct Run, wire_mb), 1);
  }
  return failures == 0 ? 0 : 1;
}
