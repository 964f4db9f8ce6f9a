#!/usr/bin/env bash
# Builds the suite and runs one program (selvar unless another is named) in a
# working directory that holds the suite's data files.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

program=${1:-selvar}
case "$program" in
    selvar | quorin | tamblet | drovane | plinsk) ;;
    *) suite_say "unknown program '$program' (selvar, quorin, tamblet, drovane, plinsk)"; exit 1 ;;
esac

suite_install "${SUITE_BUILD_PACKAGES[@]}"
build="$SUITE_ROOT/build"
suite_build "$build" -DCMAKE_BUILD_TYPE=Release

# The current directory serves when it already holds the data files; otherwise
# a working directory of the suite's own, seeded with the shipped files that
# are not there yet (a user's files are never overwritten).
if [ -f apfeldat ] && [ -f apar ]; then
    work=$PWD
else
    work=${SUITE_WORKDIR:-$HOME/fractal-suite}
    mkdir -p "$work"
fi
# Seeded as groups on first use: the overview pair when it is missing, the
# catalogue when there is no "apar" yet. Once a catalogue exists it is the
# user's, and its pictures are not brought back after the user deleted them.
seed() { [ -e "$work/$1" ] || cp "$build/share/$1" "$work/"; }
if [ ! -e "$work/apfeldat" ] || [ ! -e "$work/apfelpar" ]; then
    seed apfeldat
    seed apfelpar
fi
if [ ! -e "$work/apar" ]; then
    for f in "$build"/share/apf*dat; do
        name=$(basename "$f")
        [ "$name" = apfeldat ] || seed "$name"
    done
    seed apar
fi
# The IFS workshop's stores, as a group when neither inventory is there yet:
# the stored polygons and collage files (every shipped file that is not one of
# the Mandelbrot explorer's), and the two inventories last.
if [ ! -e "$work/polygons" ] && [ ! -e "$work/collages" ]; then
    for f in "$build"/share/*; do
        name=$(basename "$f")
        case "$name" in
            apar | apf*dat | apfelpar | polygons | collages) ;;
            *) seed "$name" ;;
        esac
    done
    seed polygons
    seed collages
fi
suite_say "running $program in $work"
cd "$work"
exec "$build/$program"
