#!/usr/bin/env bash
# Sets up, builds (ASan and UBSan) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# VOSK_JOBS asks for fewer (or more) build jobs than the machine has cores.
jobs=${VOSK_JOBS:-$(nproc)}
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
# A test that fails only under load gets one more run (and is named); one that fails twice fails.
exec "$root/tools/ctest-suite.sh" test "$@"
