#!/bin/sh
# Runs a Windows test program under Wine with its output going to a file,
# then prints the file. A program that opens a window makes Wine start its
# desktop process, which inherits the output and outlives the program by about
# two seconds; with the output on ctest's pipe, every such test would wait
# for it.
out=$(mktemp) || exit 1
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
