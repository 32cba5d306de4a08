#!/bin/sh
# scripts/flaky counts each test's passes over its runs, under its busy
# loops, keeps the failed runs' output and fails when a run failed; its
# load ends with it (a busy loop left over would hold ctest's pipe open).
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Passes every second run.
cat >"$work/alternate" <<'END'
#!/bin/sh
n=$(cat "$(dirname "$0")/count" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" >"$(dirname "$0")/count"
echo "run $n"
[ $((n % 2)) = 0 ]
END
chmod +x "$work/alternate"
out=$("$here/flaky" -C "$work" -n 4 -l 1 "$work/alternate" /bin/true 2>&1)
status=$?
echo "$out"
[ $status -ne 0 ] || { echo "a failed run did not fail the script"; exit 1; }
echo "$out" | grep -q "^ *2/4  $work/alternate\$" || { echo "not 2 of 4 for the alternating test"; exit 1; }
echo "$out" | grep -q "^ *4/4  /bin/true\$" || { echo "not 4 of 4 for /bin/true"; exit 1; }
[ "$(ls "$work/flaky" | wc -l)" = 2 ] || { echo "not the two failed runs' output kept"; exit 1; }
grep -q "^run 1\$" "$work/flaky/"*alternate.1.log || { echo "the first run's output is not kept"; exit 1; }
"$here/flaky" -C "$work" -n 1 /bin/true >/dev/null || { echo "passing runs failed the script"; exit 1; }
