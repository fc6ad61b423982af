#!/usr/bin/env bash
# Builds the libFuzzer programs (the fuzz preset) and runs them on their seeds.
#
#   tools/fuzz.sh NAME [SECONDS]   one reader for longer (default 600 s); NAME as in
#                                  fuzz/CMakeLists.txt, e.g. config_text
#   tools/fuzz.sh --all SECONDS    every program for SECONDS each, several at once
#   tools/fuzz.sh --planted SECONDS the planted-fault program: fails unless the
#                                  fuzzer finds the fault within SECONDS
#   tools/fuzz.sh --build          only build them
#   tools/fuzz.sh --list           the programs' names
#
# Seeds come from fuzz/corpus/NAME/ and are never changed: new inputs go to
# build/fuzz/corpus/NAME/, and a crash or broken invariant is saved under
# build/fuzz/artifacts/ and makes the run fail. Make each such input a test of
# the suite before mending the reader.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs=${VOSK_JOBS:-$(nproc)}
bin="$root/build/fuzz/fuzz"
artefacts="$root/build/fuzz/artifacts"

build() {
    "$root/tools/install-deps.sh"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
}

names() {
    sed -n 's/^vosk_fuzzer(\([a-z0-9_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt" | grep -v '_planted$'
}

# A program's own libFuzzer options. Runs of ground, trains and validation reach
# thousands of coverage features each; by default libFuzzer counts every feature
# seen fewer than 255 times as rare and searches that whole list for each
# feature of each run, which was a third of validation's time and a fifth of
# trains'. Rare below 32 sightings (and at least the 50 rarest) keeps the
# rarest-first choice of inputs with a fraction of that search.
own_options() {
    case $1 in
    ground|trains|validation) echo "-entropic_feature_frequency_threshold=32 -entropic_number_of_rarest_features=50" ;;
    esac
}

# run NAME SECONDS: 0 when the program ran its time without a finding.
run() {
    local name=$1 seconds=$2
    local work="$root/build/fuzz/corpus/$name" seeds="$root/fuzz/corpus/$name"
    mkdir -p "$work" "$artefacts"
    local dirs=("$work")
    [ -d "$seeds" ] && dirs+=("$seeds")
    local extra=()
    read -r -a extra <<<"$(own_options "$name")"
    # CI's brief runs of every program start from one fixed seed, so a finding
    # there is the same on every machine; runs by hand explore from a new one.
    if [ "${CI:-}" = "true" ] && [ -n "${fixed_seed:-}" ]; then extra+=(-seed=1); fi
    "$bin/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -print_final_stats=1 -artifact_prefix="$artefacts/$name-" "${extra[@]}" "${dirs[@]}" >"$artefacts/$name.log" 2>&1
}

case "${1:-}" in
--build)
    build
    ;;
--list)
    names
    ;;
--all)
    seconds=${2:?seconds}
    fixed_seed=1
    build
    parallel=$(( jobs / 2 > 0 ? jobs / 2 : 1 ))
    failed=()
    pids=()
    running=()
    for name in $(names); do
        run "$name" "$seconds" &
        pids+=($!)
        running+=("$name")
        if [ ${#pids[@]} -ge "$parallel" ]; then
            if ! wait "${pids[0]}"; then failed+=("${running[0]}"); fi
            pids=("${pids[@]:1}")
            running=("${running[@]:1}")
        fi
    done
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then failed+=("${running[$i]}"); fi
    done
    for name in $(names); do
        printf '   %-20s %s\n' "$name" "$(grep -a -m1 '^stat::number_of_executed_units' "$artefacts/$name.log" | awk '{print $2 " runs"}')"
    done
    if [ ${#failed[@]} -gt 0 ]; then
        for name in "${failed[@]}"; do
            echo "== fuzzing $name found a fault:"
            grep -a -A12 -m1 -E "ERROR:|fuzz invariant broken|runtime error" "$artefacts/$name.log" || tail -30 "$artefacts/$name.log"
        done
        echo "fuzzing found faults in: ${failed[*]} (inputs under $artefacts)"
        exit 1
    fi
    echo "every fuzz program ran ${seconds} s without a finding"
    ;;
--planted)
    seconds=${2:?seconds}
    build
    if run lzss_planted "$seconds"; then
        echo "the planted fault was not found in ${seconds} s: the fuzz stage is not finding faults"
        exit 1
    fi
    if ! grep -aq "ERROR: AddressSanitizer" "$artefacts/lzss_planted.log"; then
        tail -30 "$artefacts/lzss_planted.log"
        echo "the planted-fault program failed without the address checker's report"
        exit 1
    fi
    echo "the planted fault is found"
    ;;
""|-h|--help)
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    ;;
*)
    name=$1
    seconds=${2:-600}
    build
    if ! names | grep -qx "$name"; then
        echo "no fuzz program named $name; the programs are:"
        names
        exit 2
    fi
    if run "$name" "$seconds"; then
        tail -5 "$artefacts/$name.log"
        echo "$name ran ${seconds} s without a finding (new inputs in build/fuzz/corpus/$name)"
    else
        tail -40 "$artefacts/$name.log"
        echo "$name found a fault: the input is under $artefacts"
        exit 1
    fi
    ;;
esac
