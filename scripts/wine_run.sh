#!/bin/sh
# Runs a Windows test program under Wine with its output going to a file,
# then prints the file. A program that opens a window makes Wine start its
# desktop process, which inherits the output and outlives the program by about
# two seconds; with the output on ctest's pipe, every such test would wait
# for it.
#
# On a loaded machine Wine very rarely fails to start a program at all: it
# ends at once with an error code and no output. A test program always prints
# something, so that case is tried once more, and said so.
out=$(mktemp) || exit 1
for attempt in 1 2; do
  wine "$@" >"$out" 2>&1 </dev/null
  rc=$?
  if [ $rc -eq 0 ] || [ -s "$out" ] || [ $attempt -eq 2 ]; then break; fi
  echo "wine ended with $rc before the program printed anything; starting it once more"
done
cat "$out"
rm -f "$out"
exit $rc
