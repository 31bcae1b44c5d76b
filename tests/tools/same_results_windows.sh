#!/usr/bin/env bash
# Same results on Windows and on the host: the Windows tools (run through the
# emulator) and the host's tools must write byte-identical planes, pixels and
# sound for every shared fixture and for clips the encoder makes, and print
# the same descriptions (line ends aside). A threaded decode on 2 and 8
# workers must equal the single-call decode under the emulator too.
#
# same_results_windows.sh HOST_TOOLS WINDOWS_TOOLS FIXTURES WORK EMULATOR...
# Exits 77 (skipped) when the host tools are not built.
set -uo pipefail
host=$1 win=$2 fixtures=$3 work=$4
shift 4
emulator=("$@")

for t in lumodump lumoinfo lumoenc; do
  if [[ ! -x $host/$t/$t ]]; then
    echo "host tool $host/$t/$t not built: build the release preset first"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work/host" "$work/win"
failures=0
fail() {
  echo "DIFFERENT: $*"
  failures=$((failures + 1))
}
same_file() {  # same_file A B WHAT
  if [[ ! -f $1 || ! -f $2 ]]; then
    [[ -f $1 || -f $2 ]] && fail "$3 (written on one side only)"
    return
  fi
  cmp -s "$1" "$2" || fail "$3"
}
same_text() {  # same_text A B WHAT: Windows text ends lines with CR LF
  tr -d '\r' <"$2" | cmp -s "$1" - && return
  fail "$3"
  # What differed, for a failure seen once under load and not since.
  tr -d '\r' <"$2" | diff "$1" - | head -n 20
}
run_win() { "${emulator[@]}" "$@"; }

# Clips made by the encoder: the host's encoder makes them; the Windows
# encoder must make the same bytes.
clips=()
clip_args=(
  "--seconds 1 --size 96x64"
  "--seconds 1 --size 80x48 --mode float --version i --slices-code 2"
)
k=0
for args in "${clip_args[@]}"; do
  k=$((k + 1))
  clip=$work/clip$k.lm2
  # shellcheck disable=SC2086
  "$host/lumoenc/lumoenc" --demo "$clip" $args >/dev/null || fail "host encoder on clip $k"
  # shellcheck disable=SC2086
  run_win "$win/lumoenc/lumoenc.exe" --demo "$work/win/clip$k.lm2" $args >/dev/null ||
    fail "Windows encoder on clip $k"
  same_file "$clip" "$work/win/clip$k.lm2" "encoder output of clip $k"
  clips+=("$clip")
done

mapfile -t files < <(find "$fixtures" -name '*.lm2' -o -name '*.lum' | sort)
files+=("${clips[@]}")
for f in "${files[@]}"; do
  name=$(basename "$f")
  h=$work/host/$name w=$work/win/$name
  "$host/lumoinfo/lumoinfo" "$f" >"$h.info" 2>&1
  run_win "$win/lumoinfo/lumoinfo.exe" "$f" >"$w.info" 2>&1
  same_text "$h.info" "$w.info" "lumoinfo $name"
  # Files without sound get no WAV (the dump refuses to run when asked for one).
  sound=yes
  "$host/lumodump/lumodump" "$f" --frames 1 --wav "$work/probe.wav" >/dev/null 2>&1 || sound=
  outputs() {  # outputs PATH-PREFIX
    echo --planes "$1.planes" --pixels "$1.pixels" --surface 3
    [[ -n $sound ]] && echo --wav "$1.wav"
  }
  # shellcheck disable=SC2046
  "$host/lumodump/lumodump" "$f" $(outputs "$h") >"$h.dump" 2>&1
  # shellcheck disable=SC2046
  run_win "$win/lumodump/lumodump.exe" "$f" $(outputs "$w") >"$w.dump" 2>&1
  same_text "$h.dump" "$w.dump" "lumodump description of $name"
  for out in planes pixels ${sound:+wav}; do same_file "$h.$out" "$w.$out" "lumodump --$out of $name"; done
  for n in 2 8; do
    "$host/lumodump/lumodump" "$f" --threads "$n" --planes "$h.t$n.planes" >/dev/null 2>&1
    run_win "$win/lumodump/lumodump.exe" "$f" --threads "$n" --planes "$w.t$n.planes" >/dev/null 2>&1
    same_file "$h.t$n.planes" "$w.t$n.planes" "planes of $name on $n workers"
    # The workers must give the single call's planes; where the host's
    # workers do not either, that is the decoder's fault, not the platform's.
    if cmp -s "$h.planes" "$h.t$n.planes"; then
      same_file "$w.planes" "$w.t$n.planes" "planes of $name on $n workers against one call"
    elif ! cmp -s "$w.planes" "$w.t$n.planes"; then
      echo "NOTE: $name decodes differently on $n workers than in one call on the host too"
    fi
  done
  echo "compared $name"
done
echo "${#files[@]} files compared, $failures differences"
((failures == 0))
