#!/bin/bash
# The web build's replay tool (node) against the native one: for a table of
# key scripts of every program, both run in fresh copies of the shipped data,
# and their exit status, their messages and every file they leave (shots,
# catalogue, stores, level files) must be the same byte for byte.
#
# usage: web_replay_test.sh NATIVE_REPLAY WEB_REPLAY_JS DATA_DIR
set -uo pipefail
native=$(realpath "$1") web=$(realpath "$2") data=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# program|keys|extra replay arguments (may be empty)
scenarios=(
    "selvar| m{enter}{enter}x{shot picture}x{shot options}d0.5{enter}{shot corner}|"
    "selvar| m{enter}{enter}x{shot picture}xw-0.5{enter}0.5{enter}y0.5{enter}yy2{enter}100{enter} {shot zoomed}|"
    "selvar| m{enter}{enter}x{shot picture}xw{click 200 100}{shot corner}y{click 400 300}{shot lower}yy2{enter}60{enter}{shot clicked}|"
    "selvar| m{enter}{enter}xxsy{shot stored}|"
    "selvar| m{enter}{enter}xxsn3{enter}y{shot overwritten}|"
    "selvar| r ffd yy{shot deleted}|"
    "selvar| r ffd yy|--fault fail:4"
    "selvar| r ffd yy|--fault kill:9"
    "quorin| bg7{enter}y{shot gallery}n{shot info}t2{enter}100{enter}y{shot picture}|"
    "quorin| bc-1{enter}0{enter}yp1{enter}y{shot level1}y{shot level2}|"
    "quorin| bc-1{enter}0{enter}yi0.3{enter}0.1{enter}1y{shot inverse}|"
    "tamblet| 14{enter}i2{enter} {shot level1}y{shot level2}n{shot options}|"
    "tamblet| 14{enter}i10{enter}  y{shot gallery}|"
    "drovane| s{enter}a10{enter}0{enter} {shot initiator}y{shot level1}y{shot level2}|"
    "drovane| s{enter}a10{enter}0{enter} yy|--fault count"
    "plinsk| g{enter}{enter}n{shot level1}y{shot level2}y{shot level3}|"
    "plinsk| ss{shot frame} {work 2}y{shot level1}|"
    "plinsk| c2{enter}{enter}{enter}{enter}{enter}y{shot cantor}|"
    "nosuchprogram|x|"
)

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

n=0
for s in "${scenarios[@]}"; do
    IFS='|' read -r program keys extra <<<"$s"
    n=$((n + 1))
    extra_args=()
    [ -n "$extra" ] && read -r -a extra_args <<<"$extra"
    for side in native web; do
        dir="$work/$n-$side"
        mkdir -p "$dir"
        cp "$data"/* "$dir"/
        if [ $side = native ]; then
            # (The shell's own note of a killed run is not the program's.)
            { (cd "$dir" && "$native" "$program" "$keys" "${extra_args[@]}" >../$n-$side.out 2>../$n-$side.err); } 2>/dev/null
        else
            (cd "$dir" && node "$web" "$program" "$keys" "${extra_args[@]}" >../$n-$side.out 2>../$n-$side.err)
        fi
        echo $? >"$work/$n-$side.status"
    done
    what="$program '$keys' $extra"
    before=$failed failed=0
    # A kill ends both the same way; node reports the signal as the shell does.
    cmp -s "$work/$n-native.status" "$work/$n-web.status" ||
        fail "$what: exit status $(cat "$work/$n-native.status") native, $(cat "$work/$n-web.status") web"
    cmp -s "$work/$n-native.err" "$work/$n-web.err" ||
        fail "$what: messages differ: $(diff "$work/$n-native.err" "$work/$n-web.err" | head -5)"
    cmp -s "$work/$n-native.out" "$work/$n-web.out" || fail "$what: output differs"
    differs=$(diff -rq "$work/$n-native" "$work/$n-web" 2>&1) || fail "$what: files differ: ${differs:0:400}"
    shots=$(ls "$work/$n-native" | grep -c '\.png$')
    [ $failed -eq 0 ] &&
        echo "$what: status $(cat "$work/$n-native.status"), $shots shots, $(ls "$work/$n-native" | wc -l) files, same"
    [ $before -eq 1 ] && failed=1
done
[ $failed -eq 0 ] && echo "all ${#scenarios[@]} scenarios give the same files natively and in the web build"

# The web build has no deep-zoom engine: a right edge that makes the window
# too deep for the doubles is refused and asked again, so typing a wide one
# next gives the picture the native build draws from the wide one alone.
for side in native web; do
    dir="$work/deep-$side"
    mkdir -p "$dir"
    cp "$data"/* "$dir"/
done
wide=" m{enter}{enter}xxw0.7{enter}0.1{enter}y0.8{enter}yy2{enter}100{enter}{shot zoomed}"
deep=" m{enter}{enter}xxw0.7{enter}0.1{enter}y0.7000000001{enter}0.8{enter}yy2{enter}100{enter}{shot zoomed}"
(cd "$work/deep-native" && "$native" selvar "$wide" >/dev/null 2>&1)
(cd "$work/deep-web" && node "$web" selvar "$deep" >/dev/null 2>&1)
if cmp -s "$work/deep-native/zoomed.pix" "$work/deep-web/zoomed.pix"; then
    echo "a window too deep for the web build is refused and asked again"
else
    fail "a window too deep for the web build: not refused, or the picture after it differs"
fi
exit $failed
