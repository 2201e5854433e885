#!/usr/bin/env bash
# compare/bench/compare_dump_vs_diff.sh COMPARE_DUMP [RUNS] [PAIR...]
#
# compare_dump beside GNU diff, run back to back on the same generated pair
# (make_compare_pair.py, the pairs the BM_WholeFile benchmarks use), each
# writing its whole output to /dev/null: per pair the best of RUNS (default
# 3) wall-clock seconds and the peak memory (/usr/bin/time -f %M) of each,
# the time ratio and the memory as a multiple of the two files together.
# Targets: time ratio at most 1.5, memory at most 3x the files. Each program's
# peak over two empty files (its start: shared libraries, runtime) is shown
# once, and over_start is compare_dump's peak less its start, over the
# files: on the smallest pairs the start alone is several times the files,
# for GNU diff too.
#
# PAIR is SIZE/CHANGES as make_compare_pair.py takes them, with "/crlf" for
# CRLF line ends (default: 50000, 200000, 1M and 64MiB, each with 7, 1% and
# 10%, and 64MiB/7/crlf). With OTHER_DUMP set to a
# second compare_dump (say, that of an earlier build), it runs beside the
# two as a third column. Pairs are kept in $VELTRA_COMPARE_PAIRS (default
# /tmp/veltra_compare_pairs).
set -euo pipefail

dump=$(realpath "${1:?usage: compare_dump_vs_diff.sh COMPARE_DUMP [RUNS] [PAIR...]}")
runs=${2:-3}
shift $(( $# >= 2 ? 2 : 1 ))
pairs=("$@")
if [[ ${#pairs[@]} -eq 0 ]]; then
    for size in 50000 200000 1M 64MiB; do
        for changes in 7 1% 10%; do
            pairs+=("$size/$changes")
        done
    done
    pairs+=("64MiB/7/crlf")
fi
here=$(cd "$(dirname "$0")" && pwd)
dir=${VELTRA_COMPARE_PAIRS:-/tmp/veltra_compare_pairs}
mkdir -p "$dir"
other=${OTHER_DUMP:-}

times=$(mktemp)
trap 'rm -f "$times"' EXIT

# run_timed CMD...: prints "SECONDS KIB" of one run, output to /dev/null.
# diff exits with 1 when the files differ: not a failure here. The seconds
# are taken around the run to the microsecond (time's own are hundredths,
# all of a small pair's run); both commands carry time's start alike.
run_timed() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$times" "$@" >/dev/null 2>/dev/null || true
    local end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$times")"
}

empty=$(mktemp)
: >"$empty"
read -r _ start_diff < <(run_timed diff "$empty" "$empty")
read -r _ start_dump < <(run_timed "$dump" "$empty" "$empty")
rm -f "$empty"
awk -v d="$start_diff" -v c="$start_dump" 'BEGIN { printf "start: diff %.1f MiB, compare_dump %.1f MiB\n", d / 1024, c / 1024 }'

printf '%-14s %10s %9s %10s %9s %7s %8s %10s' pair diff_s diff_MiB dump_s dump_MiB ratio mem_x over_start
[[ -n "$other" ]] && printf ' %10s %9s' other_s other_MiB
printf '\n'
for pair in "${pairs[@]}"; do
    IFS=/ read -r size changes ends <<<"$pair"
    tag="${size}_${changes/\%/p}"
    extra=()
    if [[ "${ends:-}" == crlf ]]; then
        tag+=_crlf
        extra=(--crlf)
    fi
    left="$dir/left_$tag.nc"
    right="$dir/right_$tag.nc"
    # Made again when the script that makes them changed since.
    if [[ ! -f "$left" || ! -f "$right" || "$here/make_compare_pair.py" -nt "$left" ]]; then
        python3 "$here/make_compare_pair.py" "$left" "$right" "$size" "$changes" "${extra[@]}" 2>/dev/null
    fi
    best_diff=; best_dump=; best_other=; mem_diff=0; mem_dump=0; mem_other=0
    for ((r = 0; r < runs; r++)); do
        read -r t m < <(run_timed diff "$left" "$right")
        [[ -z "$best_diff" ]] || awk -v a="$t" -v b="$best_diff" 'BEGIN { exit !(a < b) }' && best_diff=$t
        (( m > mem_diff )) && mem_diff=$m
        read -r t m < <(run_timed "$dump" "$left" "$right")
        [[ -z "$best_dump" ]] || awk -v a="$t" -v b="$best_dump" 'BEGIN { exit !(a < b) }' && best_dump=$t
        (( m > mem_dump )) && mem_dump=$m
        if [[ -n "$other" ]]; then
            read -r t m < <(run_timed "$other" "$left" "$right")
            [[ -z "$best_other" ]] || awk -v a="$t" -v b="$best_other" 'BEGIN { exit !(a < b) }' && best_other=$t
            (( m > mem_other )) && mem_other=$m
        fi
    done
    files=$(( $(stat -L -c %s "$left") + $(stat -L -c %s "$right") ))
    awk -v p="$pair" -v ds="$best_diff" -v dm="$mem_diff" -v cs="$best_dump" -v cm="$mem_dump" -v f="$files" \
        -v s="$start_dump" \
        'BEGIN { printf "%-14s %10.3f %9.1f %10.3f %9.1f %7.2f %8.2f %10.2f", p, ds, dm / 1024, cs, cm / 1024,
                 (ds > 0 ? cs / ds : 0), cm * 1024 / f, (cm - s) * 1024 / f }'
    if [[ -n "$other" ]]; then
        awk -v os="$best_other" -v om="$mem_other" 'BEGIN { printf " %10.3f %9.1f", os, om / 1024 }'
    fi
    printf '\n'
done
