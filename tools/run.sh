#!/usr/bin/env bash
# Builds one program of the suite (selvar unless another is named) and runs it
# in a working directory that holds the suite's data files.
set -euo pipefail
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$tools/setup.sh"
source "$tools/seed.sh"

programs=$(suite_programs)
default=$(head -n 1 <<<"$programs")

usage() {
    cat <<USAGE
usage: tools/run.sh [PROGRAM]   build PROGRAM and run it in its window ($default by default)
       tools/run.sh --clean     remove the scratch and level files of every program
                                from the working directory, and say how much that freed
       tools/run.sh -h          show this text
PROGRAM: $(tr '\n' ' ' <<<"$programs" | sed 's/ $//; s/ /, /g').
The working directory is the current one when it holds the suite's data files
(apfeldat, apar), otherwise \${SUITE_WORKDIR:-~/fractal-suite}, seeded on first
use with the shipped files it lacks; a file that is there is never overwritten.
--clean never touches a store, a catalogue, a saved screen or a picture.
USAGE
}

# What the programs rewrite at every level or dialogue and leave behind: the
# level-file pairs, the pixel dumps of the Mandelbrot explorer and the IFS
# workshop's files of a deletion. One list for the suite, one group a word
# list; the temporaries of these files ("NAME.tmp.XXXXXXXX") go with them. A
# program building levels holds "<first of the pair>.lock": such a pair is in
# use and stays.
SUITE_SCRATCH=("screen0 screen1" "oldjulia newjulia" "oldnodes newnodes" "oldsegs newsegs" "oldints newints"
               copyscreen copymand rand newf cancel)

clean() {
    local work count=0 bytes=0 size f name group lock fd
    local -a names busy=()
    work=$(suite_workdir)
    for group in "${SUITE_SCRATCH[@]}"; do
        read -r -a names <<<"$group"
        lock="$work/${names[0]}.lock"
        # A pair's lock is held while its files go, so that a program cannot
        # take the pair between the test and the removal. A planted link is
        # not followed: the pair is left alone. Single files take no lock.
        fd=
        if [ ${#names[@]} -gt 1 ]; then
            if [ -L "$lock" ] || ! exec {fd}>>"$lock"; then
                busy+=("${names[@]}")
                continue
            fi
            if ! flock -n "$fd"; then
                exec {fd}>&-
                busy+=("${names[@]}")
                continue
            fi
        fi
        for name in "${names[@]}"; do
            for f in "$work/$name" "$work/$name".tmp.????????; do
                [ -f "$f" ] && [ ! -L "$f" ] || continue
                size=$(stat -c %s "$f")
                rm -f -- "$f"
                count=$((count + 1))
                bytes=$((bytes + size))
            done
        done
        [ -z "$fd" ] || exec {fd}>&-
    done
    suite_say "removed $count scratch files from $work, freeing $(numfmt --to=iec --suffix=B "$bytes")"
    [ ${#busy[@]} -eq 0 ] || suite_say "left alone, in use by a running program: ${busy[*]}"
}

case "${1:-}" in
    -h | --help) usage; exit 0 ;;
    --clean) clean; exit 0 ;;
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
