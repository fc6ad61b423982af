#!/usr/bin/env bash
# The comparison-tracing plug-in against the compiler's own tracing, on
# TraceFixture.cpp: without sanitizers both make the same calls in the same
# order; with them, the plug-in leaves out every check the sanitizers add and
# still traces the program's own comparisons as before.
#   CheckFreeCmpTraceTest.sh <clang++> <plug-in> <fixture> <work folder>
set -euo pipefail
clang=$1 plugin=$2 fixture=$3 work=$4
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

# ir NAME FLAGS...: the fixture's IR under FLAGS, in $work/NAME.ll
ir() {
    local name=$1
    shift
    "$clang" -O1 -S -emit-llvm "$@" "$fixture" -o "$work/$name.ll"
}
# calls NAME FUNCTION: the tracing hooks FUNCTION calls, in order
calls() {
    awk -v f="$2" '/^define /{inside = index($0, "@_Z" length(f) f) > 0} inside && /call void @__sanitizer_cov_trace_(const_)?(cmp|switch)/ {
        match($0, /@__sanitizer_cov_trace_[a-z_0-9]*\(i[0-9]+ [-0-9]*/); print substr($0, RSTART, RLENGTH)}' "$work/$1.ll"
}

ir own-plain -fsanitize=fuzzer-no-link
ir plugin-plain -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp -fpass-plugin="$plugin"
ir own-checked -fsanitize=fuzzer-no-link,address,undefined
ir plugin-checked -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-coverage=trace-cmp -fpass-plugin="$plugin"

expected=$(calls own-plain OwnComparisons)
echo "$expected" | grep -q '__sanitizer_cov_trace_const_cmp4(i32 42' || fail "no traced comparison with 42: $expected"
echo "$expected" | grep -q '__sanitizer_cov_trace_const_cmp2(i16 7' || fail "no traced comparison with 7: $expected"
echo "$expected" | grep -q '__sanitizer_cov_trace_cmp8' || fail "no traced comparison of two variables: $expected"
echo "$expected" | grep -q '__sanitizer_cov_trace_switch' || fail "no traced switch: $expected"
[ "$(calls plugin-plain OwnComparisons)" = "$expected" ] ||
    fail "without sanitizers the plug-in traced otherwise: $(calls plugin-plain OwnComparisons) against $expected"
[ "$(calls plugin-plain ChecksOnly)" = "$(calls own-plain ChecksOnly)" ] || fail "ChecksOnly traced otherwise"
grep -q '__sancov_gen_cov_switch_values' "$work/plugin-plain.ll" || fail "no switch table"

[ "$(calls own-checked ChecksOnly | wc -l)" -ge 3 ] || fail "the compiler no longer traces the checks: nothing to leave out"
[ -z "$(calls plugin-checked ChecksOnly)" ] || fail "a sanitizer's check is traced: $(calls plugin-checked ChecksOnly)"

[ "$(calls plugin-checked OwnComparisons)" = "$expected" ] ||
    fail "under the sanitizers the program's comparisons are traced otherwise: $(calls plugin-checked OwnComparisons)"
# The edge counters stay the compiler's.
grep -q '"__sancov_cntrs"' "$work/plugin-checked.ll" || fail "no edge counters"
echo "ok: $(echo "$expected" | wc -l) comparisons traced as before, $(calls own-checked ChecksOnly | wc -l) checks left out"
