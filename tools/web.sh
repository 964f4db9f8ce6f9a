#!/usr/bin/env bash
# Builds the suite for the web with Emscripten into build-web/: replay.js, the
# replay tool for node (the same arguments and shots as build/replay).
# Installs what is missing (Debian's emscripten and nodejs).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

case "${1:-}" in
    -h | --help)
        echo "usage: tools/web.sh   build build-web/replay.js (run it as: node build-web/replay.js PROGRAM KEYS ...)"
        exit 0
        ;;
esac
[ $# -eq 0 ] || { echo "usage: tools/web.sh" >&2; exit 1; }

suite_install emscripten nodejs
# Debian's emscripten runs its tools with the system's node and modules.
export NODE_PATH=/usr/share/nodejs
out="$SUITE_ROOT/build-web"
build="$out/cmake"
suite_say "building the web build in $build"
emcmake cmake -S "$SUITE_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target replay -j "$(nproc)" -- --no-print-directory >/dev/null ||
    cmake --build "$build" --target replay -j 1
cp "$build/replay.js" "$out/replay.js"
suite_say "built $out/replay.js"
