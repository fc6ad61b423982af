#!/usr/bin/env bash
# Runs one preset's suite through ctest. A test that fails only under load gets
# up to two more runs and one that fails all three fails the suite; every test
# that needed another run is named after the suite, so a flaky test is seen,
# not lost.
# Usage: tools/ctest-suite.sh PRESET [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=$1
shift
log="$root/build/$preset/ctest-output.log"
mkdir -p "$(dirname "$log")"

status=0
ctest --preset "$preset" -j "$(nproc)" --repeat until-pass:3 "$@" 2>&1 | tee "$log" || status=$?

# ctest prints "Start N: name" for every run of a test: a name started twice was retried.
retried=$(sed -n 's/^ *Start *[0-9]*: \(.*\)$/\1/p' "$log" | sort | uniq -d)
if [ -n "$retried" ]; then
    echo "== tests that needed another run ($preset):"
    while IFS= read -r name; do
        if grep -Eq "Test +#[0-9]+: $(printf '%s' "$name" | sed 's/[][\.*^$/]/\\&/g') \.+ +Passed" "$log"; then
            echo "   $name (failed, then passed on a later run)"
        else
            echo "   $name (failed every run)"
        fi
    done <<<"$retried"
else
    echo "== no test needed another run ($preset)"
fi
# ctest counts a test as skipped when its output says "[  SKIPPED ]", which
# the tests of a suite whose SetUpTestSuite failed print too: such a program
# exits non-zero. Each skipped test runs once more alone and must exit 0.
skipped=$(sed -n 's/^\t[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | sort -u)
if [ -n "$skipped" ]; then
    if ! ctest --preset "$preset" --show-only=json-v1 2>/dev/null | python3 -c '
import json, subprocess, sys
names = set(sys.argv[1].split("\n"))
failed = 0
for test in json.load(sys.stdin)["tests"]:
    if test["name"] not in names or "command" not in test:
        continue
    folder = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), None)
    run = subprocess.run(test["command"], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    if run.returncode != 0:
        print("== skipped, but its program failed (exit %d): %s" % (run.returncode, test["name"]))
        failed += 1
sys.exit(1 if failed else 0)
' "$skipped"; then
        status=1
    fi
fi
exit "$status"
