#!/usr/bin/env bash
# Builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer, any
# compiler warning an error, and runs every test, the real-window test under a
# virtual X server included.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

suite_install "${SUITE_BUILD_PACKAGES[@]}" libgtest-dev xvfb xauth xdotool x11-apps imagemagick python3 python3-xlib \
    desktop-file-utils mandoc
# The web build first: its replay tool and its pages (in headless Chromium,
# driven through puppeteer-core from npm) are tested against this build's.
suite_install chromium
command -v npm >/dev/null || suite_install npm
"$SUITE_ROOT/tools/web.sh"
if [ ! -d "$SUITE_ROOT/build-web/node_modules/puppeteer-core" ]; then
    suite_say "installing puppeteer-core from npm into build-web/node_modules"
    npm install --prefix "$SUITE_ROOT/build-web" --no-audit --no-fund --silent puppeteer-core@25 >/dev/null
fi
build="$SUITE_ROOT/build-test"
suite_build "$build" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON -DSUITE_WERROR=ON \
    -DSUITE_WEB_REPLAY="$SUITE_ROOT/build-web/replay.js"
suite_say "running the tests"
cd "$build"
suite_ctest -j "$(nproc)"
