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
exit "$status"
