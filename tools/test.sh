#!/usr/bin/env bash
# Builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test, the real-window test under a virtual X server included.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

suite_install "${SUITE_BUILD_PACKAGES[@]}" libgtest-dev xvfb xauth xdotool x11-apps imagemagick python3 python3-xlib \
    desktop-file-utils mandoc
# The web build first: its replay tool is tested against this build's.
"$SUITE_ROOT/tools/web.sh"
build="$SUITE_ROOT/build-test"
suite_build "$build" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON \
    -DSUITE_WEB_REPLAY="$SUITE_ROOT/build-web/replay.js"
suite_say "running the tests"
cd "$build"
suite_ctest -j "$(nproc)"
