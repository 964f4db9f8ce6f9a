#!/bin/bash
# Runs a program in a real window on a virtual X server, types a key script into
# it and checks that the window shows, pixel for pixel, what the headless replay
# of the same keys draws at each {shot NAME}. Also checks that F12 saves the
# current view without passing the key on (and says so in the window title),
# and that closing the window the way
# a window manager does ends the program at once with status 0.
#
# usage: window_test.sh PROGRAM REPLAY [KEYS [DATA_DIR]]
#   PROGRAM   the window build of a program; its file name is the program's name
#   REPLAY    the headless replay tool, run as: REPLAY NAME KEYS
#   KEYS      key script (characters, {enter}, {esc}, {bs}, {{, {shot NAME},
#             {work N}: the key after it is typed only after WORK_KEY_DELAY
#             seconds (default 0.5), and with WORK_TITLE (a glob) only once
#             the window title matches it, so that it comes while the program
#             works;
#             {click COL ROW}: a left click at that pixel of the picture;
#             {drag C0 R0 C1 R1} and {wheel up|down COL ROW}: a drag with the
#             left button and a turn of the wheel there);
#             default "{shot banner}x{shot menu}": every program of the suite
#             waits for a key at its banner and then at its menu.
#             The window is compared at each shot, and no key after a shot is
#             typed before the window shows it, so put a shot before keys that
#             follow a long computation. Plain ASCII only. Two more words
#             are the window's alone (the replay never sees them):
#             {move COL ROW} moves the pointer there, and {title PATTERN}
#             waits until the window title matches the shell pattern.
#             A shot after a click lets the click's keys be taken first.
#   DATA_DIR  files copied into both working directories (the programs read
#             their data from the current directory)
# Environment: TYPE_DELAY_MS, the pause between typed characters (default 40;
# 0 types each run of characters as one burst). TYPE_BURST=1 sends all keys
# between two shots, {enter} and the like included, in one stream at that
# pace, as a typist who does not wait for the prompts would. KEEP=1 keeps the
# working files (they are kept anyway when the test fails). FULLSCREEN=1
# also checks at the first shot that Alt+Enter shows that picture whole in the
# middle of the screen (there is no window manager) and that a second Alt+Enter
# brings the window back as it was. WINDOW_SIZE=WxH resizes the window first;
# clicks then go to the window pixel of their picture pixel.
# LONG_KEYS: keys typed after KEYS (not replayed; no shots) that start a long
# computation. The window is then watched for up to LONG_WAIT seconds (default
# 3) and must change between two screenshots meanwhile (set LONG_STILL=1 for a
# computation that draws nothing as it goes); then it is closed while the
# computation still runs. CLOSE_LIMIT_MS (default 1000): how soon the program
# must end after the close. No temporary "*.tmp.*" file may be left, and
# LEVEL_FILES="name:size ..." names files of fixed-size records that must
# then exist and hold whole records. LONG_KEYS_BACKGROUND=1 types LONG_KEYS
# while the window is watched and closed (keys paced with {work N} keep a
# series of levels running, as a user who answers each question would).
#
# Exit status: 0 pass, 1 fail, 77 skip (no Xvfb, xdotool, ImageMagick or
# python3-xlib).
set -u

program=${1:?usage: window_test.sh PROGRAM REPLAY [KEYS [DATA_DIR]]}
replay=${2:?usage: window_test.sh PROGRAM REPLAY [KEYS [DATA_DIR]]}
keys=${3:-"{shot banner}x{shot menu}"}
data_dir=${4:-}
name=$(basename "$program")
shot_timeout=20   # seconds a shot may take to appear (it may follow a computation)

for tool in Xvfb xdotool import compare convert identify; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (apt-get install xvfb xdotool imagemagick)"
        exit 77
    fi
done
if ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
    echo "SKIP: python3-xlib is not installed"
    exit 77
fi
helper="$(cd "$(dirname "$0")" && pwd)/window_test_helper.py"
program=$(realpath "$program")
replay=$(realpath "$replay")

work=$(mktemp -d "${TMPDIR:-/tmp}/window_test.XXXXXX")
xvfb_pid=
program_pid=
cleanup() {
    [ -n "${typer_pid:-}" ] && kill "$typer_pid" 2>/dev/null
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    if [ "${keep_work:-0}" = 1 ] || [ -n "${KEEP:-}" ]; then echo "files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    keep_work=1
    exit 1
}

mkdir "$work/headless" "$work/window"
if [ -n "$data_dir" ]; then
    cp -R "$data_dir"/. "$work/headless"/ && cp -R "$data_dir"/. "$work/window"/ || fail "cannot copy $data_dir"
fi

# The pictures the window must show.
replay_keys=$(printf '%s' "$keys" | sed -E 's/\{(move [0-9]+ [0-9]+|title [^}]*)\}//g')
(cd "$work/headless" && "$replay" "$name" "$replay_keys") >"$work/replay.out" 2>&1
rc=$?
# 2: the script ran out while the program waited, the normal end of a replay.
[ $rc = 0 ] || [ $rc = 2 ] || fail "replay exited $rc: $(cat "$work/replay.out")"

# A display of our own: Xvfb picks a free number and reports it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb reported no display"
export DISPLAY=":$(head -1 "$work/display")"

(cd "$work/window" && exec "$program") >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
# The title starts with the program's name; what it does follows.
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^$name( - |\$)" 2>/dev/null | head -1)
[ -n "$wid" ] || fail "no window titled $name appeared; program said: $(cat "$work/program.err")"
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
# Under a 1024 x 768 desktop only the whole factor 1 fits.
[ "$geometry" = 640x480 ] || fail "window is $geometry, expected 640x480"
timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
# The window pixel of a picture pixel: the view stands centred at a whole factor.
click_x=0 click_y=0
scale_click() {  # COL ROW
    local win_w win_h f
    read -r win_w win_h < <(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p')
    f=$((win_w / 640 < win_h / 480 ? win_w / 640 : win_h / 480))
    [ "$f" -ge 1 ] || fail "window $win_w x $win_h is smaller than the picture"
    click_x=$(((win_w - 640 * f) / 2 + $1 * f + f / 2))
    click_y=$(((win_h - 480 * f) / 2 + $2 * f + f / 2))
}
if [ -n "${WINDOW_SIZE:-}" ]; then
    # From the top left corner, so that the larger window lies on the screen whole.
    xdotool windowmove --sync "$wid" 0 0 || fail "cannot move the window"
    xdotool windowsize --sync "$wid" "${WINDOW_SIZE%x*}" "${WINDOW_SIZE#*x}" || fail "cannot resize the window"
    echo "ok: window resized to $WINDOW_SIZE"
fi

# Differing pixels between the window and a headless picture: the view is
# centred in the window at a whole factor, so crop and shrink by that factor.
window_diff() {  # shot.png reference.png
    local ref_w ref_h win_w win_h f
    read -r ref_w ref_h < <(identify -format '%w %h\n' "$2")
    read -r win_w win_h < <(identify -format '%w %h\n' "$1")
    f=$((win_w / ref_w < win_h / ref_h ? win_w / ref_w : win_h / ref_h))
    [ "$f" -ge 1 ] || { echo 999999999; return; }
    convert "$1" -crop "$((ref_w * f))x$((ref_h * f))+$(((win_w - ref_w * f) / 2))+$(((win_h - ref_h * f) / 2))" \
        +repage -sample "${ref_w}x${ref_h}!" "$1.view.png"
    compare -metric AE "$1.view.png" "$2" "$1.diff.png" 2>&1 >/dev/null
}

# Screenshots of $1 (a window id, or root for the whole screen) into $2 until
# one shows the reference picture $3, for at most $4 seconds; else fails,
# naming the picture $5. The window may still be computing, and the console
# cursor blinks: the picture has to match once within the time allowed.
await_picture() {
    local deadline=$((SECONDS + $4)) diff
    while :; do
        import -window "$1" "$2" 2>/dev/null || fail "cannot take a screenshot of $1"
        diff=$(window_diff "$2" "$3")
        [ "$diff" = 0 ] && return
        [ $SECONDS -ge $deadline ] && fail "$5: $diff pixels differ from the replay (see $2.diff.png)"
        sleep 0.1
    done
}

# Full screen and back, showing the picture of reference $1 each time.
check_fullscreen() {
    local geometry deadline=$((SECONDS + 10))
    # Out of the middle first, so that the window as it was cannot pass for it.
    xdotool windowmove --sync "$wid" 0 0 || fail "cannot move the window"
    sleep 0.3
    xdotool key alt+Return
    await_picture root "$work/window/fullscreen.png" "$1" 10 "full screen"
    echo "ok: full screen shows the picture whole"
    xdotool key alt+Return
    until geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p'); [ "$geometry" = 640x480 ]; do
        [ $SECONDS -ge $deadline ] && fail "back from full screen: the window is $geometry"
        sleep 0.1
    done
    await_picture "$wid" "$work/window/windowed-again.png" "$1" 10 "back from full screen"
    echo "ok: the second Alt+Enter brings the window back"
}

shots=0
f12_checked=0
check_shot() {  # NAME
    local ref="$work/headless/$1.png" diff=""
    [ -f "$ref" ] || fail "the replay wrote no $1.png"
    await_picture "$wid" "$work/window/shot-$1.png" "$ref" $shot_timeout "shot $1"
    shots=$((shots + 1))
    echo "ok: shot $1 matches the replay"
    if [ "${FULLSCREEN:-0}" = 1 ] && [ $shots = 1 ]; then
        check_fullscreen "$ref"
    fi
    if [ $f12_checked = 0 ]; then
        # F12 writes the view as the program's first picture file; the key is
        # not passed on, which the later shots confirm.
        xdotool key F12
        for _ in $(seq 50); do [ -s "$work/window/$name-001.png" ] && break; sleep 0.1; done
        [ -s "$work/window/$name-001.png" ] || fail "F12 wrote no $name-001.png"
        sleep 0.2  # let the write finish
        diff=$(compare -metric AE "$work/window/$name-001.png" "$ref" null: 2>&1)
        [ "$diff" = 0 ] || fail "F12 picture differs from the replay's $1.png in $diff pixels"
        echo "ok: F12 saved $name-001.png, equal to $1.png"
        # The title says so for a few seconds, as the terminal does, with
        # the folder.
        await_title "$name - * - picture saved as $name-001.png in $(cd "$work/window" && pwd -P)"
        # It records its program and the keys read so far, as the replay's
        # shot does: those keys, or the first of them when the window shows
        # the picture before it has read a key that changes nothing on it.
        local got want
        got=$(identify -format '%[program]|%[keys]' "$work/window/$name-001.png" 2>/dev/null)
        want=$(identify -format '%[program]|%[keys]' "$ref" 2>/dev/null)
        [ "${got%%|*}" = "$name" ] || fail "F12 picture records the program '${got%%|*}'"
        [ -n "${got#*|}" ] && [ "${want#"$got"}" != "$want" ] ||
            fail "F12 picture records the keys '${got#*|}', the replay's shot '${want#*|}'"
        echo "ok: F12 picture records $name and the keys '${got#*|}'"
        f12_checked=1
    fi
}

type_text() {
    [ -z "$1" ] && return
    if [ "${TYPE_BURST:-0}" = 1 ]; then
        local j c
        for ((j = 0; j < ${#1}; j++)); do
            c=${1:$j:1}
            case "$c" in
                [A-Za-z0-9]) burst+=("$c") ;;
                " ") burst+=(space) ;;
                -) burst+=(minus) ;;
                .) burst+=(period) ;;
                +) burst+=(plus) ;;
                ,) burst+=(comma) ;;
                "{") burst+=(braceleft) ;;
                *) fail "no key name for '$c' in a burst" ;;
            esac
        done
        return
    fi
    xdotool type --delay "${TYPE_DELAY_MS:-40}" -- "$1" || fail "xdotool type failed"
}

# Keys with names, typed at once or kept for the burst.
press() {
    if [ "${TYPE_BURST:-0}" = 1 ]; then burst+=("$1"); else xdotool key "$1"; fi
}

send_burst() {
    [ ${#burst[@]} = 0 ] && return
    xdotool key --delay "${TYPE_DELAY_MS:-40}" "${burst[@]}" || fail "xdotool key failed"
    burst=()
}

# Walk a key script, typing runs of characters and checking at each shot.
walk_keys() {  # KEYS
    local keys=$1 text="" i=0 ch rest word
    burst=()
    while [ $i -lt ${#keys} ]; do
        ch=${keys:$i:1}
        if [ "$ch" != "{" ]; then
            text+=$ch
            i=$((i + 1))
            continue
        fi
        if [ "${keys:$((i + 1)):1}" = "{" ]; then
            text+="{"
            i=$((i + 2))
            continue
        fi
        rest=${keys:$((i + 1))}
        word=${rest%%\}*}
        [ "$word" = "$rest" ] && fail "unclosed { in the key script"
        i=$((i + ${#word} + 2))
        type_text "$text"
        text=""
        case "$word" in
            enter) press Return ;;
            esc) press Escape ;;
            bs) press BackSpace ;;
            "shot "?*)
                send_burst
                check_shot "${word#shot }"
                ;;
            "work "?*)
                send_burst
                # With WORK_TITLE the key waits until the title says a level
                # is being built (a fixed pause alone raced the machine's load).
                [ -z "${WORK_TITLE:-}" ] || await_title "$WORK_TITLE"
                sleep "${WORK_KEY_DELAY:-0.5}"
                ;;
            "click "?*|"move "?*)
                send_burst
                set -- ${word#* }
                scale_click "$1" "$2"
                xdotool mousemove --window "$wid" "$click_x" "$click_y" || fail "xdotool mousemove failed"
                case "$word" in click*) sleep 0.1; xdotool click 1 || fail "xdotool click failed" ;; esac
                ;;
            "drag "?*)
                send_burst
                set -- ${word#* }
                scale_click "$1" "$2"
                xdotool mousemove --window "$wid" "$click_x" "$click_y" mousedown 1 || fail "xdotool mousedown failed"
                sleep 0.1
                scale_click "$3" "$4"
                xdotool mousemove --window "$wid" "$click_x" "$click_y" || fail "xdotool mousemove failed"
                sleep 0.1
                xdotool mouseup 1 || fail "xdotool mouseup failed"
                ;;
            "wheel "?*)
                send_burst
                set -- ${word#* }
                scale_click "$2" "$3"
                xdotool mousemove --window "$wid" "$click_x" "$click_y" || fail "xdotool mousemove failed"
                sleep 0.1
                case "$1" in up) xdotool click 4 ;; *) xdotool click 5 ;; esac || fail "xdotool click failed"
                ;;
            "title "?*)
                send_burst
                await_title "${word#title }"
                ;;
            *) fail "unknown key name {$word}" ;;
        esac
    done
    type_text "$text"
    send_burst
}

# Waits up to 10 s for the window title to match the shell pattern $1.
await_title() {
    local deadline=$((SECONDS + 10)) title
    while :; do
        title=$(xdotool getwindowname "$wid" 2>/dev/null)
        # shellcheck disable=SC2053
        [[ "$title" == $1 ]] && break
        [ $SECONDS -ge $deadline ] && fail "window title is '$title', expected '$1'"
        sleep 0.05
    done
    echo "ok: title '$title'"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The window must change within LONG_WAIT seconds while the computation runs.
await_progress() {
    local deadline=$((SECONDS + ${LONG_WAIT:-3})) n=0 diff
    import -window "$wid" "$work/window/long-0.png" 2>/dev/null || fail "cannot take a screenshot"
    while [ $SECONDS -lt $deadline ]; do
        sleep 0.5
        n=$((n + 1))
        import -window "$wid" "$work/window/long-$n.png" 2>/dev/null || fail "cannot take a screenshot"
        diff=$(compare -metric AE "$work/window/long-$((n - 1)).png" "$work/window/long-$n.png" null: 2>&1)
        if [ "$diff" != 0 ]; then
            echo "ok: the window changed while the computation ran ($diff pixels in 0.5 s)"
            return
        fi
    done
    fail "the window showed no change for ${LONG_WAIT:-3} s of the long computation"
}

walk_keys "$keys"
[ $shots -gt 0 ] || fail "the key script has no {shot NAME}"
if [ -n "${LONG_KEYS:-}" ]; then
    case "$LONG_KEYS" in *"{shot "*) fail "LONG_KEYS takes no shots: the replay never runs them" ;; esac
    if [ "${LONG_KEYS_BACKGROUND:-0}" = 1 ]; then
        (walk_keys "$LONG_KEYS") &
        typer_pid=$!
    else
        walk_keys "$LONG_KEYS"
    fi
    if [ "${LONG_STILL:-0}" = 1 ]; then sleep "${LONG_WAIT:-3}"; else await_progress; fi
fi
kill -0 "$program_pid" 2>/dev/null || fail "the program ended before the window was closed"

# Close as a window manager would, and expect a prompt, clean end.
/usr/bin/python3 "$helper" close "$wid" || fail "could not send WM_DELETE_WINDOW"
start=$SECONDS
start_ms=$(now_ms)
[ -n "${typer_pid:-}" ] && kill "$typer_pid" 2>/dev/null
while kill -0 "$program_pid" 2>/dev/null && [ $((SECONDS - start)) -lt 5 ]; do sleep 0.01; done
kill -0 "$program_pid" 2>/dev/null && fail "program still running 5 s after the window was closed"
took_ms=$(($(now_ms) - start_ms))
wait "$program_pid"
rc=$?
program_pid=
[ $rc = 0 ] || fail "program exited $rc after the window was closed: $(cat "$work/program.err")"
echo "ok: closing the window ended the program with status 0 in $took_ms ms"
[ "$took_ms" -le "${CLOSE_LIMIT_MS:-1000}" ] || fail "the program took $took_ms ms to end after the close"
left=$(cd "$work/window" && find . -name '*.tmp.*' | head -5)
[ -z "$left" ] || fail "temporary files left behind: $left"
for spec in ${LEVEL_FILES:-}; do
    file=${spec%:*}
    size=${spec##*:}
    [ -f "$work/window/$file" ] || fail "level file $file is missing"
    bytes=$(stat -c %s "$work/window/$file")
    [ $((bytes % size)) = 0 ] || fail "level file $file holds $bytes bytes, not whole $size-byte records"
    echo "ok: $file holds $((bytes / size)) whole records"
done
echo "PASS: $shots shots"
