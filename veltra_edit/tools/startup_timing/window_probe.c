// window_probe PID_FILE PROGRAM ARGS...
//
// Starts PROGRAM and prints two figures, in milliseconds from its exec: when
// a viewable top-level window whose title ends in "Veltra Edit" exists on
// $DISPLAY, and when that window has painted its page. The display connection is made before the start, and the
// windows are polled every millisecond: `xdotool search --sync` polls only
// every half second, far too coarse for a start-up of a few hundred ms.
// The program's pid goes to PID_FILE; it is left running, its output on
// the probe's error output.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int ends_with(const char *s, const char *tail) {
    size_t a = strlen(s), b = strlen(tail);
    return a >= b && strcmp(s + a - b, tail) == 0;
}

static int title_matches(Display *d, Window w) {
    static Atom net_wm_name = None, utf8 = None;
    if (net_wm_name == None) {
        net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
        utf8 = XInternAtom(d, "UTF8_STRING", False);
    }
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    int ok = 0;
    if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data) {
        ok = ends_with((const char *)data, "Veltra Edit");
        XFree(data);
        if (ok) return 1;
    }
    char *name = NULL;
    if (XFetchName(d, w, &name) && name) {
        ok = ends_with(name, "Veltra Edit");
        XFree(name);
    }
    return ok;
}

// The window counts as painted once the middle of its lower half (the home
// page, below the title bar and the tab strip) is no longer the black of a
// window that has drawn nothing.
static int wait_painted(Display *d, Window w, double start) {
    while (now_ms() - start < 20000) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.width > 0 && a.height > 0) {
            XImage *img = XGetImage(d, w, a.width / 2, a.height * 3 / 4, 1, 1, AllPlanes, ZPixmap);
            if (img) {
                const unsigned long pixel = XGetPixel(img, 0, 0);
                XDestroyImage(img);
                if ((pixel & 0xFFFFFF) != 0) {
                    printf(" %.0f\n", now_ms() - start);
                    return 0;
                }
            }
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    printf(" timeout\n");
    return 1;
}

static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;  // a window may go away between the listing and the query
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: window_probe PID_FILE PROGRAM ARGS...\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(d);
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program's own output goes with the probe's errors, so that a
        // caller reading the probe's one line is not held by the program.
        dup2(2, 1);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    FILE *f = fopen(argv[1], "w");
    if (f) {
        fprintf(f, "%d\n", (int)pid);
        fclose(f);
    }
    while (now_ms() - start < 20000) {
        Window r, p, *children = NULL;
        unsigned int count = 0;
        if (XQueryTree(d, root, &r, &p, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                    title_matches(d, children[i])) {
                    printf("%.0f", now_ms() - start);
                    fflush(stdout);
                    return wait_painted(d, children[i], start);
                }
            }
            if (children) XFree(children);
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    printf("timeout\n");
    return 1;
}
