#!/usr/bin/env bash
# bench/open_program.sh EXE [FILE] [RUNS]
#
# The real program against vim, side by side in one run, on a 64 MiB
# program (made by make_gcode.py when FILE is missing): per run, the seconds
# from the start of `EXE FILE` to its editor showing the file's text and the
# program's peak memory (VmHWM) then; and for vim, `vim -u NONE -es` reading
# the same file and quitting, with its time and peak memory (/usr/bin/time).
# The program runs on a private Xvfb display with a throw-away profile (the
# screen scripts' lib.sh). "Painted" is when the title names the file and
# the text area shows the file's text (not the home page, which comes first
# under the same title). A small Xlib probe (below, built with cc) starts the
# program and reads two strips of the screen every millisecond, so the
# figures are good to a few ms; a whole-screen `xwd | convert` per look took
# 0.3-0.4 s on a loaded machine and counted that into every figure.
set -euo pipefail

exe=$(realpath "${1:?usage: open_program.sh EXE [FILE] [RUNS]}")
file=${2:-/tmp/veltra_bench_64m.nc}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
[[ -f "$file" ]] || python3 "$here/make_gcode.py" "$file"
file=$(realpath "$file")
name=$(basename "$file")

# shellcheck source=../scripts/screens/lib.sh
source "$here/../scripts/screens/lib.sh"
work=$(mktemp -d)
program_log="$work/program.log"
trap 'cleanup; rm -rf "$work"' EXIT
start_display
make_profile "$work/profile"

size_mib=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1048576 }')
echo "file: $file ($size_mib MiB)"

# text_probe PID_FILE TITLE PROGRAM ARGS...: starts PROGRAM and prints the
# ms from its exec to a top-level window titled TITLE and to the file's text
# painted in it (text_painted below). The program is left running (its pid
# in PID_FILE).
cat >"$work/text_probe.c" <<'PROBE'
#define _POSIX_C_SOURCE 200809L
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
static void pause_ms(void) {
    struct timespec p = {0, 1000000};
    nanosleep(&p, NULL);
}
static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;  /* a window may go away between the listing and the query */
}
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
    pid_t pid;
    FILE *f;
    if (argc < 4) return 2;
    if (!(d = XOpenDisplay(NULL))) return 2;
    XSetErrorHandler(ignore_errors);
    start = now_ms();
    pid = fork();
    if (pid == 0) {
        dup2(2, 1); /* the program's output with the probe's errors: the caller reads one line */
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    if ((f = fopen(argv[1], "w"))) {
        fprintf(f, "%d\n", (int)pid);
        fclose(f);
    }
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
PROBE
cc -O2 -o "$work/text_probe" "$work/text_probe.c" -lX11

for run in $(seq 1 "$runs"); do
  # A killed run leaves its single-instance lock and socket behind; a clean
  # exit does not, so every run starts without them.
  rm -rf "$profile/tmp" "$profile/runtime" && mkdir -p "$profile/tmp" && mkdir -m 700 "$profile/runtime"
  read -r title_ms text_ms < <(cd "$work" && exec env "${env_vars[@]}" "$work/text_probe" "$work/pid" \
    "$name - Veltra Edit" "$exe" "$file" 2>>"$program_log")
  app_pid=$(cat "$work/pid")
  [[ "$text_ms" =~ ^[0-9]+$ ]] || { echo "no painted text within 60 s" >&2; exit 1; }
  hwm_kib=$(awk '/VmHWM/ { print $2 }' "/proc/$app_pid/status")
  kill "$app_pid" 2>/dev/null || true
  while kill -0 "$app_pid" 2>/dev/null; do sleep 0.05; done
  app_pid=""
  awk -v t="$title_ms" -v p="$text_ms" -v m="$hwm_kib" -v s="$size_mib" -v r="$run" \
    'BEGIN { printf "run %d  veltra_edit: %.2f s to the painted text (title %.2f s), peak %.0f MiB (%.1f x the file)\n", r, p / 1000, t / 1000, m / 1024, m / 1024 / s }'
  vim_out=$(/usr/bin/time -f '%e %M' vim -u NONE -es '+q' "$file" 2>&1 >/dev/null | tail -n1)
  awk -v o="$vim_out" -v s="$size_mib" -v r="$run" \
    'BEGIN { split(o, f, " "); printf "run %d  vim -u NONE -es: %.2f s, peak %.0f MiB (%.1f x the file)\n", r, f[1], f[2] / 1024, f[2] / 1024 / s }'
done
echo "$(uptime | sed 's/.*load/load/')"
