/* Scales a picture to fit a square, keeping its aspect, as gdk-pixbuf scales
 * it when loading it at a size, and writes it as PNG: the program then decodes
 * only the small picture at start.
 * Usage: kivo_scale_image IN SIZE OUT */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s IN SIZE OUT\n", argv[0]);
    return 2;
  }
  int size = atoi(argv[2]);
  GError* error = NULL;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_scale(argv[1], size, size, TRUE, &error);
  if (picture == NULL || !gdk_pixbuf_save(picture, argv[3], "png", &error, NULL)) {
    fprintf(stderr, "%s: %s\n", argv[0], error->message);
    return 1;
  }
  g_object_unref(picture);
  return 0;
}
