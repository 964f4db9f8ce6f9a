#!/usr/bin/env bash
# Builds the suite for the web with Emscripten into build-web/: site/, the
# pages of the five programs and their index, for any static host, and
# replay.js, the replay tool for node (the same arguments and shots as
# build/replay). Installs what is missing (Debian's emscripten and nodejs).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

case "${1:-}" in
    -h | --help)
        echo "usage: tools/web.sh   build build-web/site/ and build-web/replay.js"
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
# The data tools run under node while the site is built; emcmake's default
# node options are those of another node version.
emcmake cmake -S "$SUITE_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null 2>&1 ||
    emcmake cmake -S "$SUITE_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)"
cmake --build "$build" --target replay site -j "$(nproc)" -- --no-print-directory >/dev/null ||
    cmake --build "$build" --target replay site -j 1
cp "$build/replay.js" "$out/replay.js"
rm -rf "$out/site"
cp -r "$build/site" "$out/site"
suite_say "built $out/site (serve it with: python3 -m http.server -d $out/site) and $out/replay.js"
