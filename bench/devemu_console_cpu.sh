#!/usr/bin/env bash
# CPU of devemu --console carrying one duplex RTP stream: the panel logged in
# to vtl-server-peer with --rtp on --tone 440 (16 kHz PCM both ways in 10 ms
# packets over UDP on 127.0.0.1), measured from /proc over a window of
# `seconds`: the process's utime + stime, and per thread its run time
# (schedstat) and its voluntary context switches a second (its wake-ups).
# Beside it, in the same window, its reference: bench_rtp_duplex's
# BM_BareUdpDuplexIdle, the least two threads carrying such a stream cost on
# this machine (a wake-up alone costs 100 us of CPU and more on a loaded
# virtual machine). Prints the load average before and after.
#
#   BUILD_TYPE=Release SANITIZE=none BUILD_DIR=build-rel scripts/build.sh
#     (or: ninja -C build-rel devemu vtl-server-peer bench_rtp_duplex)
#   bash bench/devemu_console_cpu.sh [build-rel] [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-rel}" && pwd)"
seconds="${2:-60}"
work="$(mktemp -d /tmp/devemu-cpu.XXXXXX)"
pids=()
# SIGTERM, and SIGKILL when it has not ended 30 s later.
stop() {
  kill -TERM "$1" 2>/dev/null || return 0
  (sleep 30 && kill -KILL "$1" 2>/dev/null) &
  local killer=$!
  wait "$1" 2>/dev/null || true
  kill "$killer" 2>/dev/null || true
}
cleanup() {
  for pid in "${pids[@]}"; do stop "$pid"; done
  rm -rf "$work"
}
trap cleanup EXIT
load() { uptime | sed 's/.*load average: //'; }
free_port() {  # SOCK_STREAM or SOCK_DGRAM
  python3 -c "import socket; s = socket.socket(socket.AF_INET, socket.$1)
s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}
wait_for() {  # command, seconds
  for _ in $(seq "$2"); do
    if eval "$1"; then return 0; fi
    sleep 1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}

# A copy of its own, so that its records are made beside it; the first start
# makes them and stops once the button-press script is stored.
cp "$build/devemu" "$work/devemu"
"$work/devemu" --console >"$work/first.out" 2>&1 &
first=$!
pids=("$first")
wait_for "[ -f '$work/storage/EmuButtonPressAlgorithm-EmuButtonPressAlgorithm.json' ]" 120
stop "$first"
pids=()

port="$(free_port SOCK_STREAM)"
rtp_port="$(free_port SOCK_DGRAM)"
python3 - "$work/storage/EmuNetConfig-EmuNetConfig0.json" "$port" "$rtp_port" <<'PY'
import json, sys
path, port, rtp_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
record = json.load(open(path))
net = record["value"]
net.update(IpAddrMain="127.0.0.1", ServerAIpAddrMain="127.0.0.1", ServerAPort=port, ServerBIpAddrMain="",
           RtpPort=rtp_port, Protocol="RtpOverUdp", UseTls=False)
json.dump(record, open(path, "w"), separators=(",", ":"))
PY

"$build/vtl-server-peer" --address 127.0.0.1 --port "$port" --rtp on --tone 440 >"$work/peer.out" 2>&1 &
peer=$!
pids+=("$peer")
"$work/devemu" --console >"$work/devemu.out" 2>&1 &
devemu=$!
pids=("$devemu" "${pids[@]}")
# Logged in once the script's key presses arrive; then a few seconds for the
# stream to settle.
wait_for "grep -q '\"msg\":\"btn\"' '$work/peer.out'" 60
sleep 5

echo "load average before: $(load)"
"$build/bench/bench_rtp_duplex" --benchmark_filter=BM_BareUdpDuplexIdle \
  --benchmark_repetitions="$(((seconds + 5) / 6))" --benchmark_report_aggregates_only=true \
  >"$work/reference.out" 2>&1 &
reference=$!
python3 - "$devemu" "$seconds" <<'PY'
import os, sys, time
pid, seconds = int(sys.argv[1]), float(sys.argv[2])
hz = os.sysconf("SC_CLK_TCK")

def ticks(path):
    text = open(path).read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])

def threads():
    seen = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        base = f"/proc/{pid}/task/{tid}"
        try:
            name = open(base + "/comm").read().strip()
            run_ns = int(open(base + "/schedstat").read().split()[0])
            switches = next(int(line.split()[1]) for line in open(base + "/status")
                            if line.startswith("voluntary_ctxt_switches"))
            seen[tid] = (name, run_ns, switches)
        except (OSError, StopIteration):
            pass
    return seen

before, process_before, start = threads(), ticks(f"/proc/{pid}/stat"), time.monotonic()
time.sleep(seconds)
after, process_after, wall = threads(), ticks(f"/proc/{pid}/stat"), time.monotonic() - start
cpu = (process_after - process_before) / hz
print(f"devemu --console: {cpu:.2f} s CPU (utime + stime) in {wall:.1f} s: {100 * cpu / wall:.2f} % of a core")
rows = sorted(((after[t][1] - before[t][1], after[t][0], t, after[t][2] - before[t][2]) for t in after if t in before),
              reverse=True)
print(f"  {'thread':18} {'tid':>8} {'% of a core':>12} {'wake-ups/s':>11}")
for run_ns, name, tid, switches in rows:
    print(f"  {name:18} {tid:>8} {100 * run_ns / 1e9 / wall:12.3f} {switches / wall:11.1f}")
PY
wait "$reference"
echo "reference, in the same window: $(grep -E '^BM_BareUdpDuplexIdle.*_mean' "$work/reference.out" |
  grep -oE 'core_percent=[0-9.]+') (two threads, 100 datagrams a second each way)"
echo "load average after: $(load)"
stop "$devemu"
stop "$peer"
pids=()
grep '^rtp:' "$work/peer.out" || true
