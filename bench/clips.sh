# Shared by the comparison scripts (sourced, not run): installs their packages,
# builds the tools, and renders and encodes the clips into the work folder.
# Expects root, frames, keep and script_name to be set; sets the tools' paths
# for the sourcing script.
# shellcheck shell=bash disable=SC2034,SC2154

bash "$root/scripts/bootstrap"
bash "$root/scripts/bootstrap" --compare

build=${LUMO_COMPARE_BUILD:-$root/build/compare}
work=$build/media
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_BUILD_PLAYER=OFF \
    -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF >/dev/null
fi
if ! ninja -C "$build" lumoenc lumoclip lumodump >"$build/compare_build.log" 2>&1; then
  tail -n 40 "$build/compare_build.log" >&2
  exit 1
fi
lumoenc=$build/tools/lumoenc/lumoenc
lumoclip=$build/tools/lumoclip/lumoclip
lumodump=$build/tools/lumodump/lumodump
# The real ImageMagick; a stand-in earlier on PATH may only show pictures.
convert=/usr/bin/convert
[[ -x $convert ]] || convert=convert

((keep)) || rm -rf "$work"
mkdir -p "$work"
rate=30
seconds=$(awk -v n="$frames" -v r="$rate" 'BEGIN { print n / r }')
photo=/usr/share/libjxl-testdata/jxl/flower/flower.png

log() { echo "$script_name: $*" >&2; }

# render NAME WxH: the zoomed pan at `rate` frames/s.
render() {
  local out=$work/$1.y4m
  [[ -f $out ]] && return
  [[ -f $work/photo.ppm ]] || "$convert" "$photo" -strip -depth 8 "$work/photo.ppm"
  log "rendering $1 ($2, $frames frames)"
  "$lumoclip" render "$work/photo.ppm" "$work/$1.tmp.y4m" --size "$2" --frames "$frames" --motion zoom --noise 2
  # lumoclip writes 25 frames/s; the clip is timed at `rate`.
  local header
  header=$(head -n 1 "$work/$1.tmp.y4m")
  { sed -E "s/ F[0-9]+:[0-9]+/ F$rate:1/" <<<"$header"; tail -c +$((${#header} + 2)) "$work/$1.tmp.y4m"; } >"$out"
  rm -f "$work/$1.tmp.y4m"
}

# kbits FILE: its bit rate over the clip's duration.
kbits() { awk -v b="$(stat -c %s "$1")" -v s="$seconds" 'BEGIN { printf "%.0f", b * 8 / s / 1000 }'; }
# Luma figure of an encoder's "Stream 0 PSNR (Overall/Avg/Y/U/V) O A Y U V ..." line.
encoder_psnr_y() { grep -a 'PSNR (Overall' "$1" | tail -n 1 | sed -E 's/.*\(Overall\/Avg\/Y\/U\/V\) *//' | awk '{ print $3 }'; }
lumo_psnr_y() { "$lumoclip" psnr "$1" "$2" | awk '{ print $2 }'; }

# encode_lumo QUALITY: the 1080p clip at that quality, 8 slices, once;
# lumo_psnr[QUALITY] holds its luma PSNR afterwards.
declare -A lumo_psnr=()
encode_lumo() {
  local q=$1 f=$work/lumo-q$1.lm2
  if [[ ! -f $f ]]; then
    log "encoding Lumo at quality $q"
    nice -n 10 "$lumoenc" "$work/clip1080.y4m" -o "$f" --quality "$q" --slices-code 3 >"$work/lumo-q$q.log" 2>&1
  fi
  [[ -n ${lumo_psnr[$q]:-} ]] || lumo_psnr[$q]=$(lumo_psnr_y "$work/clip1080.y4m" "$f")
}
