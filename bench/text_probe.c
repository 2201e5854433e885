// text_probe PID_FILE TITLE PROGRAM ARGS...
//
// Starts PROGRAM and prints the ms from its exec to a top-level window
// titled TITLE and to the file's text painted in it (text_painted below),
// reading two strips of the screen every millisecond. The program is left
// running (its pid in PID_FILE). Used by open_program.sh.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xutil.h>

#include <string.h>

#include "x_probe.h"

static int titled(Display *d, Window w, const char *title) {
    Atom name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False), type;
    int format, ok = 0;
    unsigned long n, after;
    unsigned char *data = NULL;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
        ok = strcmp((const char *)data, title) == 0;
        XFree(data);
    }
    return ok;
}
static int find_window(Display *d, const char *title) {
    Window r, p, *children = NULL;
    unsigned int count = 0, i;
    int found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &r, &p, &children, &count)) return 0;
    for (i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        found = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && titled(d, children[i], title);
    }
    if (children) XFree(children);
    return found;
}
/* Distinct colours of a w x 1 strip at x,y of the screen (counted up to 8);
   *last gets the colour of its last pixel. */
static int strip_colours(Display *d, int x0, int y, int w, unsigned long *last) {
    unsigned long seen[8];
    int n = 0, x, i;
    XImage *img = XGetImage(d, DefaultRootWindow(d), x0, y, w, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    for (x = 0; x < w && n < 8; ++x) {
        const unsigned long px = XGetPixel(img, x, 0) & 0xFFFFFF;
        for (i = 0; i < n && seen[i] != px; ++i) {}
        if (i == n) seen[n++] = px;
    }
    *last = XGetPixel(img, w - 1, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return n;
}
/* The file's second row (600x1 at 80,230) shows text, and the text area's
   empty part further right and down (60x1 at 950,400) is plain background of
   the same colour as the row's end. The home page, which the window shows
   first under the same title, has its card there and a backdrop of another
   colour with falling flakes. */
static int text_painted(Display *d) {
    unsigned long rowEnd = 0, strip = 1;
    return strip_colours(d, 80, 230, 600, &rowEnd) >= 4 && strip_colours(d, 950, 400, 60, &strip) == 1 &&
           strip == rowEnd;
}
int main(int argc, char **argv) {
    Display *d;
    double start, titleAt = -1;
    if (argc < 4) return 2;
    if (!(d = XOpenDisplay(NULL))) return 2;
    XSetErrorHandler(ignore_errors);
    start = now_ms();
    start_program(argv[1], argv + 3);
    while (now_ms() - start < 60000) {
        if (titleAt < 0 && find_window(d, argv[2])) titleAt = now_ms() - start;
        if (titleAt >= 0 && text_painted(d)) {
            printf("%.0f %.0f\n", titleAt, now_ms() - start);
            return 0;
        }
        pause_ms();
    }
    printf("timeout\n");
    return 1;
}
