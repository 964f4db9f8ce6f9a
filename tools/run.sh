#!/usr/bin/env bash
# Builds one program of the suite (selvar unless another is named) and runs it
# in a working directory that holds the suite's data files.
set -euo pipefail
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$tools/setup.sh"

programs=$(suite_programs)
default=$(head -n 1 <<<"$programs")

usage() {
    cat <<USAGE
usage: tools/run.sh [PROGRAM]   build PROGRAM and run it in its window ($default by default)
       tools/run.sh --clean     remove the scratch and level files of every program
                                from the working directory, and say how much that freed
       tools/run.sh -h          show this text
PROGRAM: $(tr '\n' ' ' <<<"$programs" | sed 's/ $//; s/ /, /g').
USAGE
    suite_workdir_usage
}

case "${1:-}" in
    -h | --help) usage; exit 0 ;;
    --clean) suite_clean "$(suite_workdir --no-create)"; exit 0 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 1; }
program=${1:-$default}
if ! grep -qxF -- "$program" <<<"$programs"; then
    suite_say "unknown program '$program' ($(tr '\n' ' ' <<<"$programs" | sed 's/ $//; s/ /, /g'))"
    exit 1
fi

suite_install "${SUITE_BUILD_PACKAGES[@]}"
build="$SUITE_ROOT/build"
# Only what this run needs: the program, the replay tool its no-display
# message points to, and the shipped data; tools/test.sh builds the tests.
suite_build "$build" "$program replay shipped_data" -DCMAKE_BUILD_TYPE=Release

work=$(suite_workdir)
suite_seed "$SUITE_ROOT/data/seeds" "$build/share" "$work"
suite_say "running $program in $work"
cd "$work"
exec "$build/$program"
