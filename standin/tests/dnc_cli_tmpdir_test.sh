#!/bin/sh
# dnc_cli with TMPDIR naming a missing folder: the reason on stderr and
# exit 1, never an abort.
out=$(TMPDIR=/nonexistent/veltra-missing-tmp "$1" 2>&1)
rc=$?
if [ "$rc" -ne 1 ]; then
    echo "exit $rc (expected 1): $out"
    exit 1
fi
case "$out" in
*"TMPDIR is /nonexistent/veltra-missing-tmp"*) ;;
*) echo "the reason is missing: $out"; exit 1 ;;
esac
