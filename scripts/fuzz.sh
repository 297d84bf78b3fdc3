#!/usr/bin/env bash
# Runs the libFuzzer targets (the JSON parsers, the JSON frame reader, the RTP depacketizer, the
# RTP packet renderers, the RTP receive path, the emulator's stored records, the servers' messages
# to the emulated panel, the KV514 front-panel frames, the Ambrelink control messages, the media decoders, the media file
# readers, the MPEG tag measuring and the media-file probes) that the clang test build made
# (scripts/build.sh, into ${BUILD_DIR:-build}), each for FUZZ_SECONDS (default 20) seconds on
# its seeds, up to JOBS (default: all cores) targets at a time. Seeds are committed files, or,
# for the media files, made at run time with sox, lame and twolame when they are installed.
# Fails on a crash; skips cleanly when clang is not installed (the test build is then made
# with g++ and has no fuzz targets).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ not found; skipping the fuzzing runs"
  exit 0
fi

build_dir="${BUILD_DIR:-$root/build}"
# The targets, their logs and the inputs that crash them.
build="$build_dir/subm_common/fuzz"
seconds="${FUZZ_SECONDS:-20}"
fuzz="$root/subm_common/fuzz"

if [ ! -x "$build/json_parse_fuzzer" ]; then
  echo "fuzz.sh: no fuzz targets in $build_dir; build it first with scripts/build.sh (clang, SANITIZE=address)"
  exit 1
fi

# Runs one target; its output stays in its log until it ends.
run_target() {
  local target="$1" seeds="$2" corpus
  corpus="$(mktemp -d)"
  if "$build/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix="$build/$target-" -print_final_stats=1 "$corpus" "$seeds" >"$build/$target.log" 2>&1; then
    echo "fuzz.sh: $target ran ${seconds}s: $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$build/$target.log" | grep -oE '[0-9]+$') inputs"
    rm -rf "$corpus"
    return 0
  fi
  echo "fuzz.sh: $target failed; see $build/$target.log and $build/$target-*"
  tail -n 40 "$build/$target.log"
  rm -rf "$corpus"
  return 1
}

# Seed makers for the media file readers: each fills the folder it is given.
made_seeds=()
seed_wave() {
  command -v sox >/dev/null 2>&1 || return 0
  sox -n -r 8000 -c 1 -b 16 "$1/s16.wav" synth 0.01 sine 1000
  sox -n -r 8000 -c 2 -b 24 "$1/s24x.wav" synth 0.005 sine 1000
  sox -n -r 8000 -c 1 -e floating-point -b 32 "$1/f32.wav" synth 0.005 sine 1000
}
# MPEG streams made by lame and twolame; `first` is a byte put in front of
# each (the decoder fuzzer reads its settings from it).
seed_mpeg_streams() {
  local dir="$1" first="$2"
  command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1 || return 0
  local tmp
  tmp="$(mktemp -d)"
  sox -n -r 44100 -c 2 -b 16 "$tmp/s.wav" synth 0.2 sine 1000
  sox -n -r 8000 -c 1 -b 16 "$tmp/m.wav" synth 0.2 sine 1000
  lame --quiet -b 128 "$tmp/s.wav" "$tmp/cbr.mp3"
  lame --quiet -V 4 "$tmp/s.wav" "$tmp/vbr.mp3"
  lame --quiet -b 16 -m m "$tmp/m.wav" "$tmp/low.mp3"
  command -v twolame >/dev/null 2>&1 && twolame --quiet -b 128 "$tmp/s.wav" "$tmp/l2.mp2"
  for f in "$tmp"/*.mp[23]; do
    { printf "$first"; cat "$f"; } >"$dir/$(basename "$f")"
  done
  rm -rf "$tmp"
}
seed_mpeg() { seed_mpeg_streams "$1" '\x4b'; }
# The parser fuzzer's first byte picks its open mode (1: quick scan, then full).
seed_mpeg_parser() { seed_mpeg_streams "$1" '\x01'; }
# The tag measuring reads whole files: the streams, and one with every tag.
seed_mpeg_tags() {
  seed_mpeg_streams "$1" ''
  [ -f "$1/low.mp3" ] || return 0
  {
    printf 'ID3\x03\x00\x00\x00\x00\x00\x10'; head -c 16 /dev/zero
    cat "$1/low.mp3"
    printf 'APETAGEX\xd0\x07\x00\x00\x33\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\xa0'; head -c 8 /dev/zero
    printf '\x05\x00\x00\x00\x00\x00\x00\x00Title\x00hello'
    printf 'APETAGEX\xd0\x07\x00\x00\x33\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x80'; head -c 8 /dev/zero
    printf 'LYRICSBEGININD0000210LYR00005hello000034LYRICS200'
    printf 'TAG'; head -c 125 /dev/zero
  } >"$1/tags.mp3"
}
# The probes: the first byte picks the extension (0 WAV, 1 MP3, 2 MP2).
seed_probe() {
  local tmp f
  tmp="$(mktemp -d)"
  seed_wave "$tmp"
  for f in "$tmp"/*.wav; do [ -f "$f" ] && { printf '\x00'; cat "$f"; } >"$1/$(basename "$f")"; done
  rm -rf "$tmp"
  tmp="$(mktemp -d)"
  seed_mpeg_streams "$tmp" ''
  for f in "$tmp"/*.mp3; do [ -f "$f" ] && { printf '\x01'; cat "$f"; } >"$1/$(basename "$f")"; done
  for f in "$tmp"/*.mp2; do [ -f "$f" ] && { printf '\x02'; cat "$f"; } >"$1/$(basename "$f")"; done
  rm -rf "$tmp"
}

status=0
running=0
max_jobs="${JOBS:-$(nproc)}"
# target:seed folder, or target:@maker
for entry in json_parse_fuzzer:seeds json_stream_fuzzer:seeds json_frame_fuzzer:seeds \
    ambrelink_msg_fuzzer:seeds_ambrelink media_decoder_fuzzer:seeds_media wave_reader_fuzzer:@seed_wave \
    mpeg_decoder_fuzzer:@seed_mpeg mpeg_parser_fuzzer:@seed_mpeg_parser mpeg_tags_fuzzer:@seed_mpeg_tags \
    media_probe_fuzzer:@seed_probe rtp_depacketize_fuzzer:seeds_rtp emu_records_fuzzer:seeds_emu \
    rtp_fragment_fuzzer:seeds_rtp_fragment rtp_receive_fuzzer:seeds_rtp_receive \
    server_message_fuzzer:seeds_server front_panel_fuzzer:seeds_front_panel; do
  if [ "$running" -ge "$max_jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  seeds="$fuzz/${entry#*:}"
  if [ "${entry#*:}" != "${entry#*:@}" ]; then
    seeds="$(mktemp -d)"
    made_seeds+=("$seeds")
    "${entry#*:@}" "$seeds" >/dev/null 2>&1 || true
  fi
  run_target "${entry%%:*}" "$seeds" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for dir in "${made_seeds[@]}"; do rm -rf "$dir"; done
exit $status
