#!/usr/bin/env bash
# The Windows player's three sound outputs under Wine, heard sample for
# sample: Wine plays into a private PulseAudio server whose only sink writes
# what it plays, paced by the clock, into a pipe (16-bit stereo at 44100 Hz,
# the tracks' own format, so nothing is resampled).
#
# sound_under_wine.sh LUMOPLAY_EXE HOST_TOOLS WORK PREFIX FIXTURE.lm2
#   for /Z0 (DirectSound), /Z1 (waveOut) and /Z2 (XAudio2), an encoder-made
#   clip and the audio fixture each play to their end, and the whole track as
#   the host decodes it (lumodump --wav) is in what the sink played, once and
#   in order, with silence before and after it: exactly for waveOut, within
#   one step for DirectSound and XAudio2, which Wine mixes in floating point
#   (and XAudio2 plays at its starting gain of 32767/32768);
#   without DSOUND.DLL or the XAudio2 2.7 class, /Z0 and /Z2 play silently.
# Exits 77 (skipped) when Xvfb, Wine, PulseAudio, Python or the host tools
# are missing.
set -uo pipefail
player=$(realpath -m "$1") host=$(realpath -m "$2") work=$(realpath -m "$3")
prefix=$(realpath -m "$4") fixture=$(realpath -m "$5")
here=$(dirname "$(realpath "$0")")

for tool in Xvfb wine wineserver pulseaudio python3; do
  command -v "$tool" >/dev/null || { echo "$tool not installed"; exit 77; }
done
for t in lumoenc lumodump; do
  [[ -x $host/$t/$t ]] || { echo "host tool $host/$t/$t not built"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work/home"
cd "$work" || exit 1
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Everything private: the X server, the sound server (its socket in a short
# path of its own) and the home folder.
export HOME=$work/home
pulse_dir=$(mktemp -d /tmp/lumo-pulse.XXXXXX)
export PULSE_RUNTIME_PATH=$pulse_dir PULSE_STATE_PATH=$pulse_dir XDG_RUNTIME_DIR=$pulse_dir
export PULSE_SERVER=unix:$pulse_dir/native
pids=()
cleanup() {
  wineserver -k >/dev/null 2>&1
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$pulse_dir"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>display >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -s display ]] && break
  sleep 0.1
done
number=$(cat display)
[[ -n $number ]] || { echo "Xvfb did not start"; exit 77; }
export DISPLAY=:$number

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm \
  -L "module-native-protocol-unix socket=$pulse_dir/native auth-anonymous=1" \
  -L "module-pipe-sink file=$work/sink.fifo sink_name=played format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes" \
  >pulse.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -S $pulse_dir/native && -p sink.fifo ]] && break
  sleep 0.1
done
[[ -p sink.fifo ]] || { echo "PulseAudio did not start: $(tail -3 pulse.log)"; exit 77; }
# What the sink plays, from now on (silence while nothing plays).
cat sink.fifo >played.raw &
pids+=($!)

export WINEPREFIX=$prefix
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix is made once per build tree, its sound through PulseAudio.
(
  flock 9
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    wine wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
  fi
) 9>"$WINEPREFIX.lock"
wineserver -k >/dev/null 2>&1
wine wineboot >/dev/null 2>&1 </dev/null
echo "[${SECONDS}s] Wine is up"

# An encoder-made clip of two seconds and the audio fixture (a fifth of a
# second, less than any output's start amount), both 44100 Hz stereo.
"$host/lumoenc/lumoenc" --demo clip.lm2 --seconds 2 --size 64x48 >/dev/null ||
  { echo "encoder failed"; exit 1; }
cp "$fixture" fixture.lm2
for clip in clip fixture; do
  "$host/lumodump/lumodump" $clip.lm2 --wav $clip.wav >/dev/null || { echo "lumodump failed"; exit 1; }
done

play() {  # play OUTPUT CLIP TOLERANCE
  local z=$1 clip=$2 tolerance=$3 out=z$1-$2
  local from
  from=$(stat -c %s played.raw)
  timeout 60 wine "$player" $clip.lm2 /Z"$z" /X0 /Y0 >"$out.out" 2>"$out.err"
  local status=$?
  ((status == 0)) || fail "/Z$z $clip: exit status $status"
  sleep 0.5  # what the sink still holds
  local to
  to=$(stat -c %s played.raw)
  from=$((from / 4 * 4))
  tail -c +$((from + 1)) played.raw | head -c $((to - from)) >"$out.raw"
  local found
  if found=$(python3 "$here/compare_played.py" $clip.wav "$out.raw" "$tolerance" 2>&1); then
    echo "[${SECONDS}s] /Z$z $clip: $found"
  else
    fail "/Z$z $clip: $found"
  fi
}

# play_without OUTPUT DLL: with the output's library taken away the file
# plays to its end without sound.
play_without() {
  local z=$1 dll=$2 out=z$1-without-$2
  local from
  from=$(stat -c %s played.raw)
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$dll=d" timeout 60 wine "$player" clip.lm2 /Z"$z" /X0 /Y0 \
    >"$out.out" 2>"$out.err"
  local status=$?
  ((status == 0)) || fail "/Z$z without $dll: exit status $status"
  sleep 0.5
  local to
  to=$(stat -c %s played.raw)
  tail -c +$((from + 1)) played.raw | head -c $((to - from)) >"$out.raw"
  if tr -d '\0' <"$out.raw" | cmp -s - /dev/null; then
    echo "[${SECONDS}s] /Z$z without $dll: $(((to - from) / 4)) frames of silence"
  else
    fail "/Z$z without $dll: the sink played sound"
  fi
}

for z in ${LUMO_SOUND_OUTPUTS:-1 0 2}; do
  tolerance=1
  ((z == 1)) && tolerance=0
  play $z clip $tolerance
  [[ -n ${LUMO_SOUND_CLIP_ONLY:-} ]] || play $z fixture $tolerance
done
if [[ -z ${LUMO_SOUND_OUTPUTS:-} ]]; then
  play_without 0 dsound
  play_without 2 xaudio2_7
fi
((failures == 0))
