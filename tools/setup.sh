# Shared by run.sh and test.sh: install what the build needs, then build;
# with seed.sh (the working directory and suite_say).
# Sourced, not run.

SUITE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$SUITE_ROOT/tools/seed.sh"

# Installs the Debian packages of the list that are missing, through sudo when
# not root.
suite_install() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    suite_say "installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q || return 1
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

SUITE_BUILD_PACKAGES=(g++ cmake make pkg-config libsdl2-dev libmpfr-dev libgmp-dev libboost-dev)

# The programs of the suite, one a line, in the order of their suite_program
# calls in CMakeLists.txt (each stands at the start of its line).
suite_programs() { sed -n 's/^suite_program(\([A-Za-z0-9_]*\).*/\1/p' "$SUITE_ROOT/CMakeLists.txt"; }

# suite_build DIR TARGETS [cmake options...]: TARGETS is a space-separated
# list, "" for everything.
suite_build() {
    local dir=$1 targets=()
    read -r -a targets <<<"$2"
    shift 2
    local target_args=()
    [ ${#targets[@]} -gt 0 ] && target_args=(--target "${targets[@]}")
    suite_say "building in $dir"
    cmake -S "$SUITE_ROOT" -B "$dir" "$@" >/dev/null || return 1
    cmake --build "$dir" "${target_args[@]}" -j "$(nproc)" -- --no-print-directory >/dev/null ||
        cmake --build "$dir" "${target_args[@]}" -j 1
}

# suite_ctest [ctest options...], in a build directory: runs the tests. The
# real-window tests race a virtual X server and the machine's load, so the
# tests that fail are run once more and only a failure that repeats fails the
# run; every test that passed only when run again is named, so that a flaky
# test is seen.
suite_ctest() {
    local failed_log=Testing/Temporary/LastTestsFailed.log first=() again=() flaky=() t
    rm -f "$failed_log"
    ctest --output-on-failure "$@" && return 0
    [ -s "$failed_log" ] || return 1
    mapfile -t first < <(cut -d: -f2- "$failed_log")
    suite_say "running the ${#first[@]} failed tests once more"
    local status=0
    ctest --rerun-failed --output-on-failure "$@" || status=$?
    [ $status -ne 0 ] && [ -s "$failed_log" ] && mapfile -t again < <(cut -d: -f2- "$failed_log")
    for t in "${first[@]}"; do
        [[ " ${again[*]} " == *" $t "* ]] || flaky+=("$t")
    done
    [ ${#flaky[@]} -gt 0 ] && suite_say "passed only when run again (flaky): ${flaky[*]}"
    [ ${#again[@]} -gt 0 ] && suite_say "failed twice: ${again[*]}"
    return $status
}
