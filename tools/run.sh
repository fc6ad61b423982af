#!/usr/bin/env bash
# Sets up, builds the optimised program and runs it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake --preset run >/dev/null
# VOSK_JOBS asks for fewer (or more) build jobs than the machine has cores.
cmake --build --preset run -j "${VOSK_JOBS:-$(nproc)}" --target vosk >/dev/null
exec "$root/build/run/app/vosk" "$@"
