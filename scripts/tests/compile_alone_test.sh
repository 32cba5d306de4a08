#!/bin/sh
# scripts/check-alone finds a file that compiles only in its unity batch and
# a header that does not compile alone, and passes the ones that do.
here=$(cd "$(dirname "$0")/.." && pwd)
fixture=$(cd "$here/../tests/support/compile-alone" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-c++}
# One batch of the two sources, as CMake writes it, compiled in the batch.
printf '#include "%s/first.cpp"\n#include "%s/second.cpp"\n' "$fixture" "$fixture" \
  >"$work/unity_0_cxx.cxx"
printf '[{"directory": "%s", "command": "%s -std=c++20 -I%s -o unity.o -c %s/unity_0_cxx.cxx", "file": "%s/unity_0_cxx.cxx"}]\n' \
  "$work" "$cxx" "$fixture" "$work" "$work" >"$work/compile_commands.json"
"$cxx" -std=c++20 -I"$fixture" -fsyntax-only "$work/unity_0_cxx.cxx" ||
  { echo "the batch itself does not compile"; exit 1; }
out=$("$here/check-alone" "$work" --tree "$fixture" --jobs 2 2>&1)
status=$?
echo "$out"
[ $status -ne 0 ] || { echo "the check passed a batch-only source and a leaning header"; exit 1; }
echo "$out" | grep -q "^-- source second.cpp does not compile alone" || { echo "second.cpp not found"; exit 1; }
echo "$out" | grep -q "^-- header Leans.h does not compile alone" || { echo "Leans.h not found"; exit 1; }
echo "$out" | grep -q "first.cpp does not\|Provider.h does not" && { echo "a sound file was refused"; exit 1; }
echo "$out" | grep -q "^-- compiled alone: 2 batched sources, 2 headers, .*; 2 failed" ||
  { echo "not every file compiled"; exit 1; }
exit 0
