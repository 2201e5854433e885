// What the benchmarks' X probes share: a millisecond clock, a 1 ms pause,
// X errors ignored (a window may go away between the listing and the
// query), and the start of the program under test with its pid written
// down.
#ifndef VELTRA_BENCH_X_PROBE_H
#define VELTRA_BENCH_X_PROBE_H

#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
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
    return 0;
}

// Starts argv[0] with its arguments and writes its pid to pid_file. The
// program's own output goes with the probe's errors, so that a caller
// reading the probe's one line is not held by the program.
static pid_t start_program(const char *pid_file, char **argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(2, 1);
        execvp(argv[0], argv);
        _exit(127);
    }
    FILE *f = fopen(pid_file, "w");
    if (f) {
        fprintf(f, "%d\n", (int)pid);
        fclose(f);
    }
    return pid;
}

#endif
