#!/usr/bin/env bash
# Builds the libFuzzer targets (the JSON parsers, the JSON frame reader, the
# media decoders) with clang and runs each for FUZZ_SECONDS (default 20)
# seconds on its seeds. Fails on a crash; skips cleanly when clang is not
# installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ not found; skipping the fuzzing runs"
  exit 0
fi

build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-20}"
fuzz="$root/subm_common/fuzz"

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
cmake -S "$root/subm_common/fuzz" -B "$build" "${generator[@]}" \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"

status=0
# target:seed folder
for entry in json_parse_fuzzer:seeds json_stream_fuzzer:seeds json_frame_fuzzer:seeds \
    media_decoder_fuzzer:seeds_media; do
  target="${entry%%:*}"
  seeds="$fuzz/${entry#*:}"
  corpus="$(mktemp -d)"
  echo "fuzz.sh: running $target for ${seconds}s"
  if ! "$build/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix="$build/$target-" -print_final_stats=1 "$corpus" "$seeds" >"$build/$target.log" 2>&1; then
    echo "fuzz.sh: $target failed; see $build/$target.log and $build/$target-*"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units" "$build/$target.log" || true
  fi
  rm -rf "$corpus"
done
exit $status
