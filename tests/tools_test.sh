#!/bin/bash
# The set-up scripts without building anything: tools/run.sh -h and --clean,
# the seeding of a working directory, and the no-display message of a window
# program.
# usage: tools_test.sh SHARE_DIR WINDOW_PROGRAM REPLAY
set -u
share=$(realpath "${1:?usage: tools_test.sh SHARE_DIR WINDOW_PROGRAM REPLAY}")
program=$(realpath "${2:?}")
replay=$(realpath "${3:?}")
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/tools_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# -h: the usage, with every program of CMakeLists.txt, on standard output.
out=$("$root/tools/run.sh" -h) || fail "run.sh -h exits with $?"
grep -q '^usage: tools/run.sh \[PROGRAM\]' <<<"$out" || fail "run.sh -h shows no usage: $out"
for p in $(sed -n 's/^suite_program(\([A-Za-z0-9_]*\).*/\1/p' "$root/CMakeLists.txt"); do
    grep -q "PROGRAM:.*\b$p\b" <<<"$out" || fail "run.sh -h does not name $p"
done
err=$("$root/tools/run.sh" nosuchprogram 2>&1) && fail "an unknown program is accepted"
grep -q "unknown program 'nosuchprogram' (selvar, quorin" <<<"$err" || fail "unknown program: $err"

# Seeding: a fresh directory gets everything; then each group is the user's.
source "$root/tools/seed.sh"
seeds="$root/data/seeds"
mkdir "$work/fresh"
suite_seed "$seeds" "$share" "$work/fresh" || fail "seeding a fresh directory fails"
diff -r "$share" "$work/fresh" >/dev/null || fail "a fresh directory does not get every shipped file"
mkdir "$work/user"
(cd "$share" && cp apar apfeldat polygons "$work/user"/)
echo mine >"$work/user/apfeldat"
suite_seed "$seeds" "$share" "$work/user"
[ "$(cat "$work/user/apfeldat")" = mine ] || fail "a user's file is overwritten"
[ -e "$work/user/apfelpar" ] || fail "the missing half of the overview is not seeded"
ls "$work/user" | grep -q '^apf[0-9]*dat$' && fail "catalogue pictures come back beside the user's catalogue"
[ -e "$work/user/collages" ] && fail "the workshop's stores are seeded beside the user's polygons"
for f in "$work/user"/*.pol; do [ -e "$f" ] && fail "a polygon file is seeded beside the user's polygons: $f"; done
mkdir "$work/nocat" && suite_seed "$seeds" "$share" "$work/nocat/" && rm "$work/nocat/apar"
suite_seed "$seeds" "$share" "$work/nocat"
[ -e "$work/nocat/apar" ] || fail "a missing catalogue is not seeded again"

# --clean: the scratch and level files and their temporaries go, with the
# bytes they held; stores, the catalogue, saved screens and pictures stay.
clean="$work/fresh"
scratch=(screen0 screen1 oldjulia newjulia oldnodes newnodes oldsegs newsegs oldints newints copyscreen copymand rand
         newf cancel oldjulia.tmp.0123abcd)
for f in "${scratch[@]}"; do head -c 1000 /dev/zero >"$clean/$f"; done
# Only "NAME.tmp." and 8 lower-case hex digits is a temporary.
keep=(bild1 selvar-001.png apar.lock apar.tmp.0123abcd screen0.txt rand.tmp.mynotes1 rand.tmp.0123ABCD
      rand.tmp.0123abcde copymand.tmp.0123abc)
for f in "${keep[@]}"; do echo keep >"$clean/$f"; done
msg=$(cd "$clean" && "$root/tools/run.sh" --clean 2>&1) || fail "run.sh --clean exits with $?"
[ "$msg" = "[suite] removed 16 scratch files from $clean, freeing 16KB" ] || fail "--clean says: $msg"
for f in "${scratch[@]}"; do [ -e "$clean/$f" ] && fail "--clean leaves $f"; done
for f in "${keep[@]}"; do [ -e "$clean/$f" ] || fail "--clean removes $f"; done
locks=$(cd "$clean" && ls ./*.lock)
[ "$locks" = ./apar.lock ] || fail "--clean makes lock files: $locks"
for f in "$share"/*; do [ -e "$clean/${f##*/}" ] || fail "--clean removes the shipped ${f##*/}"; done
msg=$(cd "$clean" && "$root/tools/run.sh" --clean 2>&1)
[ "$msg" = "[suite] removed 0 scratch files from $clean, freeing 0B" ] || fail "a second --clean says: $msg"
# A pair whose lock a running program holds stays whole; a lock nobody holds
# keeps nothing.
for f in oldjulia newjulia screen0 screen1; do echo level >"$clean/$f"; done
touch "$clean/screen0.lock"
(exec 9>"$clean/oldjulia.lock" && flock 9 && exec sleep 30) &  # the holder is the sleep itself
holder=$!
for _ in $(seq 50); do flock -n "$clean/oldjulia.lock" true 2>/dev/null || break; sleep 0.1; done
msg=$(cd "$clean" && "$root/tools/run.sh" --clean 2>&1)
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
grep -qx "\[suite\] left alone, in use by a running program: oldjulia newjulia" <<<"$msg" || fail "--clean with a held pair says: $msg"
[ -e "$clean/oldjulia" ] && [ -e "$clean/newjulia" ] || fail "--clean removes a pair in use"
[ -e "$clean/screen0" ] || [ -e "$clean/screen1" ] && fail "--clean keeps a pair whose lock nobody holds"
# A lock planted as a link is not followed, and its pair stays.
for f in oldnodes newnodes; do echo level >"$clean/$f"; done
rm -f "$clean/oldnodes.lock"
ln -s "$clean/planted-target" "$clean/oldnodes.lock"
msg=$(cd "$clean" && "$root/tools/run.sh" --clean 2>&1)
[ -e "$clean/planted-target" ] && fail "--clean creates the target of a planted lock link"
[ -e "$clean/oldnodes" ] && [ -e "$clean/newnodes" ] || fail "--clean removes a pair whose lock is a link"
rm -f "$clean/oldnodes.lock"
# A lock that is no regular file (a FIFO here, which opening for a lock would
# wait on) is no program's, and neither is a missing one: their pairs go. A
# pair that is one file with two names frees that file once, and a file with
# a name outside the list frees nothing, also beside both names of a pair.
rm -f "$clean"/*.lock "$clean"/old* "$clean"/new*
mkfifo "$clean/screen0.lock"
head -c 3000 /dev/zero >"$clean/screen0" && ln "$clean/screen0" "$clean/screen1"
head -c 5000 /dev/zero >"$clean/oldsegs" && ln "$clean/oldsegs" "$clean/newsegs" && ln "$clean/oldsegs" "$clean/mine2"
head -c 7000 /dev/zero >"$clean/newints" && ln "$clean/newints" "$clean/mine"
msg=$(cd "$clean" && timeout 20 "$root/tools/run.sh" --clean 2>&1)
[ "$msg" = "[suite] removed 3 scratch files from $clean, freeing $(numfmt --to=iec --suffix=B 3000)" ] ||
    fail "--clean with linked pairs and a FIFO lock says: $msg"
[ -p "$clean/screen0.lock" ] && [ "$(cd "$clean" && ls ./*.lock)" = ./screen0.lock ] ||
    fail "--clean changes the locks: $(cd "$clean" && ls -l ./*.lock)"
[ "$(stat -c %h "$clean/mine")" = 1 ] && [ "$(stat -c %h "$clean/mine2")" = 1 ] ||
    fail "--clean leaves a name of a linked file"
rm -f "$clean/screen0.lock" "$clean/mine" "$clean/mine2"

# Without a display the program names the replay tool by its full path.
err=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1 </dev/null)
status=$?
[ $status = 1 ] || fail "without a display the program ends with $status"
name=$(basename "$program")
grep -qF "Run it headless with: $replay $name KEYS" <<<"$err" || fail "no-display message: $err"

# replay --from-png leaves no scratch copy behind, whatever ends it: SIGTERM
# or SIGHUP while it is stopped at a file operation (sent, then continued), or
# a kill at one.
redraw="$work/redraw"
mkdir -p "$redraw/tmp" && cp "$share"/* "$redraw"/
(cd "$redraw" && "$replay" tamblet ' 3{enter}i2{enter} yy{shot picture}' >/dev/null 2>&1)
for end in TERM HUP kill; do
    if [ $end = kill ]; then
        (cd "$redraw" && TMPDIR="$redraw/tmp" exec "$replay" --from-png picture.png --fault kill:3 >/dev/null 2>&1)
        status=$?
        expected=137
    else
        (cd "$redraw" && TMPDIR="$redraw/tmp" exec "$replay" --from-png picture.png --fault stop:3 >/dev/null 2>&1) &
        pid=$!
        state=
        for _ in $(seq 100); do
            read -r _ _ state _ <"/proc/$pid/stat" 2>/dev/null
            [ "$state" = T ] && break
            sleep 0.1
        done
        [ "$state" = T ] || fail "replay --from-png --fault stop:3 does not stop"
        [ -n "$(ls "$redraw/tmp")" ] || fail "no scratch copy while replay --from-png runs"
        kill -$end $pid
        kill -CONT $pid
        wait $pid
        status=$?
        expected=$((128 + $(kill -l $end)))
    fi
    [ $status = $expected ] || fail "replay --from-png ended by $end exits with $status"
    left=$(ls "$redraw/tmp")
    [ -z "$left" ] || fail "replay --from-png ended by $end leaves its scratch copy: $left"
    rm -rf "${redraw:?}/tmp"/*
done

# Runs in a checkout leave git status clean: the repository's .gitignore
# covers what the programs write there (the shipped files stand in the index
# as if they were the checkout's).
if command -v git >/dev/null; then
    checkout="$work/checkout"
    mkdir "$checkout" && cp "$root/.gitignore" "$share"/* "$checkout"/
    git -C "$checkout" init -q && git -C "$checkout" add -f . || fail "no git repository in $checkout"
    square='0{enter}0{enter}yy1{enter}0{enter}yy1{enter}1{enter}yny'
    (
        cd "$checkout" || exit 1
        "$replay" quorin ' bg7{enter}ynt2{enter}50{enter}yns1{enter}yme '
        "$replay" quorin ' bg1{enter}ynp1{enter}yyyyn{shot preimages}'
        "$replay" drovane " pc${square}ysq{enter} e"
        # A store that fails once its journal is written leaves the journal
        # until the stores are next opened.
        for n in $(seq 60); do
            "$replay" drovane " pc${square}ysq2{enter} e" --fault "fail:$n"
            [ ! -e stores.journal ] || break
        done
        "$replay" tamblet ' 3{enter}i2{enter} yy{shot levels}'
        "$replay" plinsk ' ss{shot staircase}   '
        # A deep picture stored (a window too narrow for the record's reals): its sidecar.
        tiny="0.$(printf '0%.0s' {1..30})5" top="1.$(printf '0%.0s' {1..30})375"
        "$replay" selvar " m{enter}{enter}  w-$tiny{enter}$top{enter}y$tiny{enter}yy2{enter}40000{enter}  t sy  ee  "
    ) >"$checkout/replay.out" 2>&1
    untracked=$(git -C "$checkout" status --porcelain --untracked-files=all | grep '^??')
    [ -z "$untracked" ] || fail "runs in a checkout leave untracked files: $(tr '\n' ' ' <<<"$untracked")"
    [ -e "$checkout/oldjulia" ] && [ -e "$checkout/bild1" ] && [ -e "$checkout/sq.pol" ] && [ -e "$checkout/oldints" ] &&
        [ -e "$checkout/stores.journal" ] && ls "$checkout"/apf*deep >/dev/null 2>&1 ||
        fail "the runs in a checkout wrote less than expected: $(ls "$checkout")"
fi

# tools/test.sh's rerun: a test that passes only on its second run is named,
# one that fails twice fails the run.
project="$work/ctest"
mkdir -p "$project"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(rerun NONE)
enable_testing()
add_test(NAME steady COMMAND true)
add_test(NAME flaky COMMAND sh -c "[ -e flaky.ran ] || { touch flaky.ran; exit 1; }")
add_test(NAME broken COMMAND sh -c "[ -e broken.off ] || exit 1")
CMAKE
cmake -S "$project" -B "$project/build" >/dev/null || fail "the rerun project does not configure"
# As in tools/test.sh: errexit on, suite_ctest a plain command.
rerun() {
    (
        set -euo pipefail
        source "$root/tools/setup.sh"
        cd "$project/build"
        suite_ctest
    ) >>"$project/build/ctest.out" 2>"$project/build/$1"
    echo "status $?" >>"$project/build/$1"
}
rerun ctest.err
touch "$project/build/broken.off"
rm -f "$project/build/flaky.ran"
rerun ctest2.err
err=$(cat "$project/build/ctest.err")
grep -qx '\[suite\] passed only when run again (flaky): flaky' <<<"$err" || fail "the flaky test is not named: $err"
grep -qx '\[suite\] failed twice: broken' <<<"$err" || fail "the broken test is not named: $err"
grep -qx 'status 0' <<<"$err" && fail "a test that fails twice passes the run"
err=$(cat "$project/build/ctest2.err")
grep -qx 'status 0' <<<"$err" || fail "a run whose only failure passes again fails: $err"
grep -q 'flaky): flaky$' <<<"$err" || fail "the flaky test is not named in the second run: $err"

[ $failures = 0 ] && echo "PASS" || exit 1
