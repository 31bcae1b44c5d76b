#!/usr/bin/env bash
# The Windows player under Wine on a private X server (Xvfb, 1024 x 768 at
# 24 bits): what it shows is read back from the server and compared with the
# host's decode, keys come through xdotool.
#
# player_under_wine.sh LUMOPLAY_EXE HOST_TOOLS WORK PREFIX
#   - each blit style tried (0, 1, 9, 10) shows frame 1 exactly after Home,
#     Escape ends the run, and the /S summary names the style;
#   - an overlay style fails with its text in the "Lumo Error" box;
#   - a bundled copy plays its video at the screen's size until Escape;
#   - the primary surface's cursor test restores the cursor and caches;
#   - the desktop keys and the mouse: Page Down, Page Up and the wheel jump
#     5 seconds to a key frame, F and F11 and a double-click toggle full
#     screen; the window procedure's translations (win32_probe events);
#   - a copy named *.scr: /c answers that there are no settings, /s runs full
#     screen with the system told and ends on a key, /p HWND makes a child
#     window filling the given window and ends when that window goes.
# $LUMO_WIN32_PROBE names win32_probe.exe; without it those checks are skipped.
# Exits 77 (skipped) when Xvfb, Wine, xdotool, ImageMagick or the host tools
# are missing.
set -uo pipefail
player=$(realpath -m "$1") host=$(realpath -m "$2") work=$(realpath -m "$3") prefix=$(realpath -m "$4")

for tool in Xvfb wine wineserver xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
for t in lumoenc lumodump; do
  [[ -x $host/$t/$t ]] || { echo "host tool $host/$t/$t not built"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The private X server; it writes its number once it is ready.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>display >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [[ -s display ]] && break
  sleep 0.1
done
number=$(cat display)
[[ -n $number ]] || { echo "Xvfb did not start"; kill "$xvfb" 2>/dev/null; exit 77; }
export DISPLAY=:$number
export WINEPREFIX=$prefix
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
# The prefix is made once per build tree; its server is this test's own.
(
  flock 9
  [[ -f $WINEPREFIX/system.reg ]] || wine wineboot --init >/dev/null 2>&1
) 9>"$WINEPREFIX.lock"
wineserver -k >/dev/null 2>&1
wine wineboot >/dev/null 2>&1 </dev/null
echo "[${SECONDS}s] Wine is up"

# A small clip and its first frame as the host decodes it, 32-bit pixels.
width=128 height=96
"$host/lumoenc/lumoenc" --demo clip.lm2 --seconds 1 --size ${width}x${height} >/dev/null ||
  { echo "encoder failed"; exit 1; }
"$host/lumodump/lumodump" clip.lm2 --frames 1 --pixels frame1.bgra --surface 3 >/dev/null ||
  { echo "lumodump failed"; exit 1; }
convert -size ${width}x${height} -depth 8 bgra:frame1.bgra -alpha off png:frame1.png
# A longer, smaller clip for the 5-second jumps (25 frames a second, a key
# frame every 50): every frame as the host decodes it, and its key frames.
jw=64 jh=48
"$host/lumoenc/lumoenc" --demo jumps.lm2 --seconds 11 --size ${jw}x${jh} >/dev/null ||
  { echo "encoder failed"; exit 1; }
"$host/lumodump/lumodump" jumps.lm2 --pixels jumps.bgra --surface 3 >jumps.txt ||
  { echo "lumodump failed"; exit 1; }

# wait_window NAME: the id of the first visible window whose name matches.
# (Wine takes seconds to release DirectDraw before the summary box shows.)
# xdotool gives up when a window it looks at goes away meanwhile (the
# previous run's last windows): it then looks again.
wait_window() {
  local found="" start=$SECONDS
  while [[ -z $found ]] && ((SECONDS - start < 60)); do
    found=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1)
    [[ -n $found ]] || sleep 0.2
  done
  echo "$found"
}
# press WINDOW KEY: the key goes to the window under the pointer.
press() {
  xdotool mousemove --sync 600 600 2>/dev/null
  xdotool mousemove --sync 5 5 2>/dev/null
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key "$2"
}
# dismiss TITLE: closes the message box with that title with Enter.
dismiss() {
  local box
  box=$(wait_window "$1")
  [[ -n $box ]] || return 1
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
}
# stop_and_dismiss WINDOW: Escape, then Enter on the summary box. Under load
# Wine now and then loses the key, so it is pressed again while no box shows.
stop_and_dismiss() {
  local attempt box
  for attempt in 1 2 3 4; do
    press "$1" Escape
    box=$(timeout 15 xdotool search --sync --onlyvisible --name "Lumo Playback Summary" 2>/dev/null |
      head -1)
    [[ -n $box ]] && break
  done
  [[ -n $box ]] || return 1
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
}
# finish PID: its exit status, waiting at most 30 seconds.
finish() {
  local i
  for i in $(seq 300); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && { kill "$1"; return 124; }
  wait "$1"
}

style_name() {
  case $1 in
    0 | 2) echo "DIB Section" ;;
    1) echo "DirectDraw primary surface" ;;
    3) echo "DirectDraw YV12 overlay" ;;
    4) echo "DirectDraw YUY2 overlay" ;;
    5) echo "DirectDraw UYVY overlay" ;;
    9) echo "DirectDraw RGB off-screen video surface" ;;
    10) echo "DirectDraw RGB off-screen system surface" ;;
  esac
}

run_style() {  # run_style STYLE
  local style=$1 out=b$1
  # No frame, at the screen's corner, no slider over the picture, looping.
  wine "$player" clip.lm2 /I2 /X0 /Y0 /U8 /L /S /B"$style" >"$out.out" 2>"$out.err" &
  local pid=$!
  local window
  window=$(wait_window "clip.lm2 - Lumo Video Player")
  if [[ -z $window ]]; then
    fail "/B$style: no window"
    kill "$pid"
    return
  fi
  sleep 1
  press "$window" Home  # frame 1, paused
  # The picture sits at the client area's corner, inside any frame.
  local found attempt
  for attempt in $(seq 15); do
    sleep 0.3
    import -window root -crop $((width + 16))x$((height + 16))+0+0 -depth 8 png:"$out.png"
    found=$(compare -metric AE -subimage-search "$out.png" frame1.png null: 2>&1)
    [[ $found == "0 @ "* ]] && break
  done
  [[ $found == "0 @ "* ]] || fail "/B$style: the screen does not show frame 1 exactly ($found)"
  stop_and_dismiss "$window" || fail "/B$style: no summary box"
  finish "$pid" || fail "/B$style: exit status $?"
  grep -q "Blitting style: $(style_name "$style")" "$out.out" ||
    fail "/B$style: the summary does not name the style"
  grep -q "^Video: $width x $height at" "$out.out" || fail "/B$style: no summary on stdout"
  echo "[${SECONDS}s] /B$style: frame 1 at ${found#0 @ }, $(grep 'Blitting style' "$out.out" | tr -d '\r')"
}

run_refused() {  # run_refused STYLE
  local style=$1 out=b$1
  wine "$player" clip.lm2 /B"$style" >"$out.out" 2>"$out.err" &
  local pid=$!
  dismiss "Lumo Error" || fail "/B$style: no error box"
  finish "$pid"
  local status=$?
  ((status == 1)) || fail "/B$style: exit status $status, not 1"
  tr -d '\r' <"$out.err" | grep -qx "Lumo Error: clip.lm2: No capable blitting style available." ||
    fail "/B$style: not refused with its text: $(cat "$out.err")"
  echo "[${SECONDS}s] /B$style: $(tr -d '\r' <"$out.err")"
}

run_bundle() {
  wine "$player" --bundle clip.lm2 -o bundled.exe >bundle.out 2>&1 || fail "--bundle failed"
  [[ -f bundled.exe ]] || { fail "no bundled.exe"; return; }
  local size
  size=$(stat -c %s "$player")
  cmp -s <(tail -c +$((size + 1)) bundled.exe) clip.lm2 || fail "the video does not follow the player"
  # The copy plays full screen: the picture scaled to the whole screen.
  wine ./bundled.exe >bundled.out 2>&1 &
  local pid=$!
  local window
  window=$(wait_window "Lumo Video Player")
  [[ -n $window ]] || { fail "the bundle shows no window"; kill "$pid"; return; }
  sleep 1.5
  local geometry
  geometry=$(xdotool getwindowgeometry "$window" | tr -d '\r')
  # As wide as the screen (the 4:3 picture fits the screen; a caption may
  # take some of its height from the window).
  grep -q "Geometry: 1024x" <<<"$geometry" || fail "the bundle is not full screen: $geometry"
  import -window root -crop 1x1+512+384 -depth 8 txt:- | grep -q "#000000" &&
    fail "the bundle's picture is black in the middle of the screen"
  press "$window" Escape
  finish "$pid" || fail "the bundle ended with status $?"
  echo "[${SECONDS}s] bundle: offset $size, $geometry"
}

# frame_png N: frame N of jumps.lm2 as a picture.
frame_png() {
  local size=$((jw * jh * 4))
  tail -c +$((($1 - 1) * size + 1)) jumps.bgra | head -c $size >f.bgra
  convert -size ${jw}x${jh} -depth 8 bgra:f.bgra -alpha off png:"frame$1.png"
}
# jump_from FRAME SECONDS: where a jump lands: the key frame at or before
# the aim when it is past FRAME (or the jump goes back), else the aim.
jump_from() {
  local count aim key
  count=$(grep -c '^frame ' jumps.txt)
  aim=$(($1 + $2 * 25))
  ((aim < 1)) && aim=1
  ((aim > count)) && aim=$count
  key=$(awk -v aim="$aim" '$1 == "frame" && $4 == 1 && $2 <= aim { k = $2 } END { print k }' jumps.txt)
  if (($2 < 0 || key > $1)); then echo "$key"; else echo "$aim"; fi
}
# shows_frame N WHAT [ACTION...]: ACTION (the key or click that brings it)
# runs, then the screen's corner shows frame N exactly within a few seconds.
# Under load Wine now and then loses an input: ACTION then runs once more.
shows_frame() {
  local n=$1 what=$2
  shift 2
  frame_png "$n"
  local found attempt round
  for round in 1 2; do
    (($# > 0)) && "$@"
    for attempt in $(seq 12); do
      import -window root -crop $((jw + 16))x$((jh + 16))+0+0 -depth 8 png:shot.png
      found=$(compare -metric AE -subimage-search shot.png "frame$n.png" null: 2>&1)
      [[ $found == "0 @ "* ]] && return
      sleep 0.3
    done
    (($# > 0)) || break
    echo "($what: once more)"
  done
  fail "$what: the screen does not show frame $n ($found)"
}
# geometry_is WINDOW SIZE WHAT [ACTION...]: the same for the window's size.
geometry_is() {
  local window=$1 size=$2 what=$3
  shift 3
  local geometry attempt round
  for round in 1 2; do
    (($# > 0)) && "$@"
    for attempt in $(seq 12); do
      geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | tr -d '\r')
      grep -q "Geometry: $size\$" <<<"$geometry" && return
      sleep 0.3
    done
    (($# > 0)) || break
    echo "($what: once more)"
  done
  fail "$what: not $size: $geometry"
}
# double_click: where the pointer is.
double_click() { xdotool click --repeat 2 --delay 60 1; }

run_controls() {
  wine "$player" jumps.lm2 /I2 /X0 /Y0 /U8 /L /S /B2 >controls.out 2>controls.err &
  local pid=$!
  local window frame=1 next
  window=$(wait_window "jumps.lm2 - Lumo Video Player")
  [[ -n $window ]] || { fail "controls: no window"; kill "$pid"; return; }
  sleep 1
  press "$window" Home  # frame 1, paused: the jumps keep the pause
  sleep 1
  shows_frame 1 "Home"
  next=$(jump_from $frame 5)
  shows_frame "$next" "Page Down" press "$window" Next
  frame=$next next=$(jump_from "$frame" 5)
  shows_frame "$next" "the wheel up" xdotool click 4 # away from the user
  frame=$next next=$(jump_from "$frame" -5)
  shows_frame "$next" "Page Up" press "$window" Prior
  frame=$next next=$(jump_from "$frame" -5)
  shows_frame "$next" "the wheel down" xdotool click 5
  # Full screen and back: F, F11, and a double-click.
  geometry_is "$window" 1024x768 "F" press "$window" f
  geometry_is "$window" ${jw}x${jh} "F11" press "$window" F11
  xdotool mousemove --sync 20 20
  geometry_is "$window" 1024x768 "a double-click" double_click
  geometry_is "$window" ${jw}x${jh} "a second double-click" double_click
  stop_and_dismiss "$window" || fail "controls: no summary box"
  finish "$pid" || fail "controls: exit status $?"
  echo "[${SECONDS}s] controls: jumps to frames $(jump_from 1 5), $(jump_from "$(jump_from 1 5)" 5), $frame, $next; full screen and back three ways"
}

run_probe_events() {
  wine "$probe" events >probe_events.out 2>&1 || fail "window procedure: $(tr -d '\r' <probe_events.out)"
  echo "[${SECONDS}s] $(tr -d '\r' <probe_events.out | tail -1)"
  # The primary surface's cursor test under the pointer. (Wine answers
  # "software": what is written to the primary reaches GDI's view of the
  # screen later, while the X server draws the cursor itself.)
  xdotool mousemove --sync 100 100 2>/dev/null
  wine "$probe" cursor-test >probe_cursor.out 2>&1 || fail "cursor test: $(tr -d '\r' <probe_cursor.out)"
  echo "[${SECONDS}s] $(tr -d '\r' <probe_cursor.out | tail -1)"
}

# The bundle as a screen saver.
run_saver() {
  cp bundled.exe saver.scr
  wine ./saver.scr /c >saver_c.out 2>&1 &
  local pid=$!
  dismiss "Lumo Video Player" || fail "/c: no box"
  finish "$pid" || fail "/c: exit status $?"
  grep -q "There are no settings for this screensaver." saver_c.out ||
    fail "/c: no settings text: $(cat saver_c.out)"

  wine ./saver.scr /s >saver_s.out 2>&1 &
  pid=$!
  local window running
  window=$(wait_window "Lumo Video Player")
  [[ -n $window ]] || { fail "/s: no window"; kill "$pid"; return; }
  sleep 1.5
  geometry_is "$window" 1024x768 "/s"
  running=$(wine "$probe" saver-running 2>/dev/null | tr -d '\r')
  [[ $running == 1 ]] || fail "/s: the system was not told that a screen saver runs ($running)"
  press "$window" space  # any key ends it (after the closing picture)
  finish "$pid" || fail "/s: exit status $?"
  running=$(wine "$probe" saver-running 2>/dev/null | tr -d '\r')
  [[ $running == 0 ]] || fail "/s: the system still thinks a screen saver runs ($running)"
  echo "[${SECONDS}s] screen saver: /c box, /s full screen with the notice and ended by a key"

  # /p inside a window of the probe, which then closes it.
  local dos_path="Z:${PWD//\//\\}\\saver.scr"
  timeout 60 wine "$probe" preview "$dos_path" >saver_p.out 2>&1 ||
    fail "/p: $(tr -d '\r' <saver_p.out)"
  echo "[${SECONDS}s] $(tr -d '\r' <saver_p.out | head -1); ended with its window"
}

# The DIB section, the primary surface and the off-screen RGB surfaces in
# video and system memory.
for style in ${LUMO_STYLES:-0 1 9 10}; do run_style "$style"; done
# Wine offers no overlays: the three overlay styles share one refusal.
run_refused 4
run_bundle
probe=${LUMO_WIN32_PROBE:-}
if [[ -n $probe && -f $probe ]]; then
  run_probe_events
  run_controls
  [[ -f bundled.exe ]] && run_saver
else
  echo "win32_probe not given: the controls and the screen saver are not checked"
fi
((failures == 0))
