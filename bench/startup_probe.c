// startup_probe PID_FILE PROGRAM ARGS...
//
// Starts PROGRAM and prints two figures, in milliseconds from its exec: when
// its first top-level window is mapped (a viewable child of the root window
// whose _NET_WM_PID is the program's, at least 200x150: Qt's helper windows
// are smaller or never mapped), and when that window is painted (every
// point of a 3x3 grid inside it has left the black that a window which has
// drawn nothing shows on Xvfb's black root). It knows nothing about the
// program, so that ours and a peer are timed by the same rule.
//
// The display connection is made before the start and the windows are
// polled every millisecond: `xdotool search --sync` polls every half second,
// far too coarse for a start-up of 100 ms. The program's pid goes to
// PID_FILE; it is left running, its output on the probe's error output.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x_probe.h"

static long window_pid(Display *d, Window w) {
    static Atom net_wm_pid = None;
    if (net_wm_pid == None) net_wm_pid = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(d, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
        if (n == 1 && format == 32) pid = (long)*(unsigned long *)data;
        XFree(data);
    }
    return pid;
}

static Window find_window(Display *d, pid_t pid) {
    Window r, p, *children = NULL, found = None;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &r, &p, &children, &count)) return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width >= 200 &&
            a.height >= 150 && window_pid(d, children[i]) == pid)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

static int painted(Display *d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.width <= 0 || a.height <= 0) return 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            XImage *img = XGetImage(d, w, a.width * i / 4, a.height * j / 4, 1, 1, AllPlanes, ZPixmap);
            if (!img) return 0;
            const unsigned long pixel = XGetPixel(img, 0, 0);
            XDestroyImage(img);
            if ((pixel & 0xFFFFFF) == 0) return 0;
        }
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: startup_probe PID_FILE PROGRAM ARGS...\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "startup_probe: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const double start = now_ms();
    const pid_t pid = start_program(argv[1], argv + 2);
    Window w = None;
    while (w == None && now_ms() - start < 20000) {
        w = find_window(d, pid);
        if (w == None) pause_ms();
    }
    if (w == None) {
        printf("timeout timeout\n");
        return 1;
    }
    printf("%.0f", now_ms() - start);
    fflush(stdout);
    while (now_ms() - start < 20000) {
        if (painted(d, w)) {
            printf(" %.0f\n", now_ms() - start);
            return 0;
        }
        pause_ms();
    }
    printf(" timeout\n");
    return 1;
}
