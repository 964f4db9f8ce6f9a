#!/bin/bash
# Installs the suite into a temporary prefix and starts every program from
# there: its launcher seeds a fresh per-user working directory and, without a
# display, points to the installed replay tool; the installed replay tool
# draws what the built one draws; a launcher takes -h and --clean. Checks the
# menu entries, icons and man pages (with desktop-file-validate and mandoc
# where they are installed).
# usage: install_test.sh BUILD_DIR [CMAKE]
set -u
build=$(realpath "${1:?usage: install_test.sh BUILD_DIR [CMAKE]}")
cmake=${2:-cmake}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/install_test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix="$tmp/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
suite="$prefix/share/fractal-suite"
[ -s "$suite/programs" ] || { echo "FAIL: no list of programs in $suite"; exit 1; }
[ -x "$prefix/bin/replay" ] || fail "no replay in $prefix/bin"
[ -f "$prefix/share/man/man1/replay.1" ] || fail "no man page of replay"
diff -r "$build/share" "$suite/data" >/dev/null || fail "the shipped data is not installed whole"

mkdir "$tmp/elsewhere"
while read -r name; do
    launcher="$prefix/bin/$name"
    [ -x "$launcher" ] || { fail "no launcher $launcher"; continue; }
    grep -q '^\.SH NAME' "$prefix/share/man/man1/$name.1" 2>/dev/null || fail "no man page of $name"
    desktop="$prefix/share/applications/$name.desktop"
    grep -qx "Exec=$launcher" "$desktop" || fail "$desktop: Exec is not $launcher"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ "$(head -c 8 "$icon" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "$desktop: Icon $icon is no PNG"
    grep -q '^Comment=[A-Z].' "$desktop" || fail "$desktop: no comment"
    grep -q '^GenericName=..' "$desktop" || fail "$desktop: no generic name"
    if command -v desktop-file-validate >/dev/null; then
        out=$(desktop-file-validate "$desktop" 2>&1)
        [ -z "$out" ] || fail "desktop-file-validate $desktop: $out"
    fi

    # A new user: a home of its own, started from a directory without data.
    home="$tmp/home-$name"
    mkdir "$home"
    err=$(cd "$tmp/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u SUITE_WORKDIR HOME="$home" "$launcher" 2>&1 </dev/null)
    status=$?
    [ $status = 1 ] || fail "$name without a display ends with $status: $err"
    grep -qF "Run it headless with: $prefix/libexec/fractal-suite/replay $name KEYS" <<<"$err" ||
        fail "$name without a display says: $err"
    grep -qx "\[suite\] running $name in $home/fractal-suite" <<<"$err" || fail "$name does not name its directory: $err"
    diff -r "$suite/data" "$home/fractal-suite" >/dev/null || fail "$name's launcher does not seed ~/fractal-suite"

    # -h and --clean as tools/run.sh takes them; --clean makes no directory.
    out=$(HOME="$home" "$launcher" -h) || fail "$name -h exits with $?"
    grep -q "^usage: $name \[--clean | -h\]" <<<"$out" || fail "$name -h says: $out"
    head -c 100 /dev/zero >"$home/fractal-suite/screen0"
    out=$(cd "$tmp/elsewhere" && env -u SUITE_WORKDIR HOME="$home" "$launcher" --clean 2>&1) ||
        fail "$name --clean exits with $?"
    [ "$out" = "[suite] removed 1 scratch files from $home/fractal-suite, freeing 100B" ] || fail "$name --clean says: $out"
    out=$(cd "$tmp/elsewhere" && env -u SUITE_WORKDIR HOME="$tmp/nohome" "$launcher" --clean 2>&1)
    [ ! -e "$tmp/nohome" ] || fail "$name --clean makes a working directory"
    # Any other argument is refused with the usage, as tools/run.sh refuses it.
    err=$(cd "$tmp/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u SUITE_WORKDIR HOME="$tmp/noargs-$name" \
        "$launcher" --clen 2>&1 </dev/null)
    status=$?
    [ $status = 1 ] && grep -q "^usage: $name \[--clean | -h\]" <<<"$err" && [ ! -e "$tmp/noargs-$name" ] ||
        fail "$name --clen ends with $status and says: $err"

    # Headless from the installed tree, in that working directory.
    keys="{shot start} {shot next}"
    (cd "$home/fractal-suite" && "$prefix/bin/replay" "$name" "$keys" >/dev/null 2>&1)
    status=$?
    [ $status = 2 ] || fail "installed replay $name ends with $status"
    mkdir "$tmp/built-$name" && cp "$build/share"/* "$tmp/built-$name"/
    (cd "$tmp/built-$name" && "$build/replay" "$name" "$keys" >/dev/null 2>&1)
    for f in start.pix start.txt next.pix next.txt; do
        cmp -s "$home/fractal-suite/$f" "$tmp/built-$name/$f" || fail "installed $name draws another $f"
    done
done <"$suite/programs"

if command -v mandoc >/dev/null; then
    for page in "$prefix/share/man/man1"/*.1; do
        out=$(mandoc -T lint "$page" 2>&1)
        [ -z "$out" ] || fail "mandoc -T lint: $out"
    done
fi

[ $failures = 0 ] && echo "PASS" || exit 1
