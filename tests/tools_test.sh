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
keep=(bild1 selvar-001.png apar.lock apar.tmp.0123abcd screen0.txt)
for f in "${keep[@]}"; do echo keep >"$clean/$f"; done
before=$(ls "$share" | wc -l)
msg=$(cd "$clean" && "$root/tools/run.sh" --clean 2>&1) || fail "run.sh --clean exits with $?"
[ "$msg" = "[suite] removed 16 scratch files from $clean, freeing 16KB" ] || fail "--clean says: $msg"
for f in "${scratch[@]}"; do [ -e "$clean/$f" ] && fail "--clean leaves $f"; done
for f in "${keep[@]}"; do [ -e "$clean/$f" ] || fail "--clean removes $f"; done
for f in "$share"/*; do [ -e "$clean/${f##*/}" ] || fail "--clean removes the shipped ${f##*/}"; done
msg=$(cd "$clean" && "$root/tools/run.sh" --clean 2>&1)
[ "$msg" = "[suite] removed 0 scratch files from $clean, freeing 0B" ] || fail "a second --clean says: $msg"

# Without a display the program names the replay tool by its full path.
err=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1 </dev/null)
status=$?
[ $status = 1 ] || fail "without a display the program ends with $status"
name=$(basename "$program")
grep -qF "Run it headless with: $replay $name KEYS" <<<"$err" || fail "no-display message: $err"

[ $failures = 0 ] && echo "PASS" || exit 1
