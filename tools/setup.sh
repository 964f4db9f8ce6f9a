# Shared by run.sh and test.sh: install what the build needs, then build.
# Sourced, not run.

SUITE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

suite_say() { printf '[suite] %s\n' "$*" >&2; }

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

SUITE_BUILD_PACKAGES=(g++ cmake make pkg-config libsdl2-dev libpng-dev)

# suite_build DIR [cmake options...]
suite_build() {
    local dir=$1
    shift
    suite_say "building in $dir"
    cmake -S "$SUITE_ROOT" -B "$dir" "$@" >/dev/null || return 1
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory >/dev/null || cmake --build "$dir" -j 1
}
