# The working directory of a program and its seeding with the shipped files,
# shared by tools/run.sh and the installed launchers. Sourced, not run.

# suite_workdir: the current directory when it already holds the data files,
# otherwise $SUITE_WORKDIR or ~/fractal-suite (created).
suite_workdir() {
    if [ -f apfeldat ] && [ -f apar ]; then
        printf '%s\n' "$PWD"
    else
        local work=${SUITE_WORKDIR:-$HOME/fractal-suite}
        mkdir -p "$work" && printf '%s\n' "$work"
    fi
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
