# The working directory of a program, its seeding with the shipped files and
# its cleaning, shared by tools/run.sh and the installed launchers. Sourced,
# not run.

suite_say() { printf '[suite] %s\n' "$*" >&2; }

# suite_workdir [--no-create]: the current directory when it already holds
# the data files, otherwise $SUITE_WORKDIR or ~/fractal-suite (created unless
# --no-create).
suite_workdir() {
    if [ -f apfeldat ] && [ -f apar ]; then
        printf '%s\n' "$PWD"
    else
        local work=${SUITE_WORKDIR:-$HOME/fractal-suite}
        [ "${1:-}" = --no-create ] || mkdir -p "$work" || return 1
        printf '%s\n' "$work"
    fi
}

# The part of the usage of tools/run.sh and of the launchers that says where
# a program runs and what --clean keeps.
suite_workdir_usage() {
    cat <<'USAGE'
The working directory is the current one when it holds the suite's data files
(apfeldat, apar), otherwise ${SUITE_WORKDIR:-~/fractal-suite}, seeded on first
use with the shipped files it lacks; a file that is there is never overwritten.
--clean never touches a store, a catalogue, a saved screen or a picture.
USAGE
}

# suite_seed SEEDS SHARE WORK: copies the groups of shipped files in SHARE
# that the list SEEDS (see data/seeds) calls for into WORK.
suite_seed() {
    local seeds=$1 share=$2 work=$3
    local claimed=" " line name f m p present
    local -a markers patterns members
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line%%#*}
        [ -z "${line//[[:space:]]/}" ] && continue
        # read -a splits without expanding the patterns against this directory.
        read -r -a markers <<<"${line%%:*}"
        patterns=()
        [[ $line == *:* ]] && read -r -a patterns <<<"${line#*:}"
        for m in "${markers[@]}"; do claimed+="$m "; done
        members=()
        for p in "${patterns[@]}"; do
            for f in "$share"/$p; do
                [ -f "$f" ] || continue
                name=${f##*/}
                [[ $claimed == *" $name "* ]] && continue
                claimed+="$name "
                members+=("$name")
            done
        done
        present=0
        for m in "${markers[@]}"; do [ -e "$work/$m" ] && present=1; done
        [ $present = 1 ] && continue
        for name in "${members[@]}" "${markers[@]}"; do
            [ -e "$work/$name" ] || cp "$share/$name" "$work/" || return 1
        done
    done <"$seeds"
}

# What the programs rewrite at every level or dialogue and leave behind: the
# level-file pairs, the pixel dumps of the Mandelbrot explorer and the IFS
# workshop's files of a deletion. One list for the suite, one group a word
# list; the temporaries of these files ("NAME.tmp." and 8 lower-case hex
# digits) go with them. A program building levels holds "<first of the
# pair>.lock": such a pair is in use and stays.
SUITE_SCRATCH=("screen0 screen1" "oldjulia newjulia" "oldnodes newnodes" "oldsegs newsegs" "oldints newints"
               copyscreen copymand rand newf cancel)

# suite_clean WORK: removes the scratch files of SUITE_SCRATCH from WORK and
# says how much that freed.
suite_clean() {
    local work=$1 files=0 bytes=0 group lock fd name f key h
    local hex='[0-9a-f]' size links
    local -a names busy=()
    local -A removed=() nlink=() bytes_of=()
    for group in "${SUITE_SCRATCH[@]}"; do
        read -r -a names <<<"$group"
        lock="$work/${names[0]}.lock"
        # A pair's lock is held while its files go, so that a program cannot
        # take the pair between the test and the removal. Only a regular
        # file is a lock: a planted link is not followed and keeps its pair;
        # where there is no lock file, or the name is something else (a FIFO,
        # a directory), no program holds the pair, since a program refuses
        # such a lock, and none is made. A regular lock is opened read-write,
        # which does not wait even if a FIFO took its place meanwhile, and
        # checked again once open. Single files take no lock.
        fd=
        if [ ${#names[@]} -gt 1 ] && { [ -L "$lock" ] || [ -f "$lock" ]; }; then
            if [ -L "$lock" ] || ! { exec {fd}<>"$lock"; } 2>/dev/null; then
                busy+=("${names[@]}")
                continue
            fi
            if [ -L "$lock" ] || [ ! -f "/dev/fd/$fd" ] || ! flock -n "$fd"; then
                exec {fd}>&-
                busy+=("${names[@]}")
                continue
            fi
        fi
        for name in "${names[@]}"; do
            for f in "$work/$name" "$work/$name".tmp.$hex$hex$hex$hex$hex$hex$hex$hex; do
                [ -f "$f" ] && [ ! -L "$f" ] || continue
                # A level pair is often one file with two names: each file
                # counts once, and its bytes only when its last name goes.
                read -r key links size < <(stat -c '%d:%i %h %s' -- "$f") || continue
                rm -f -- "$f" || continue
                removed[$key]=$((${removed[$key]:-0} + 1))
                # The count of links before any of them went: a link outside
                # the list keeps the file, and its bytes, after both names go.
                [ -n "${nlink[$key]:-}" ] || nlink[$key]=$links
                bytes_of[$key]=$size
            done
        done
        [ -z "$fd" ] || exec {fd}>&-
    done
    for key in "${!removed[@]}"; do
        files=$((files + 1))
        [ "${removed[$key]}" -lt "${nlink[$key]}" ] || bytes=$((bytes + ${bytes_of[$key]}))
    done
    suite_say "removed $files scratch files from $work, freeing $(numfmt --to=iec --suffix=B "$bytes")"
    [ ${#busy[@]} -eq 0 ] || suite_say "left alone, in use by a running program: ${busy[*]}"
}
