#!/usr/bin/env bash
# Load test of dbsvc on loopback, bounded in time, in two parts.
#
# 1. Rates: wrk against /api/version and against /logs, /audit_logs and
#    /system_logs, each over a ten-minute window of a fixture of 10,000
#    variable changes, audit events and system-log lines (600 records a
#    reply), beside pgbench running each route's statement with the same
#    values, the same number of connections and threads, a new connection
#    per transaction (-C, as the service opens one per request) and with
#    the connections kept. Prints requests (transactions) per second, the
#    latency percentiles and each route's rate over pgbench's.
# 2. Memory: ten concurrent unfiltered /logs requests over 25,000 variable
#    changes (6.9 MB each) to a second service: its resident set before,
#    its peak during them (VmHWM, reset before) and after 1, 2 and 3 s, and
#    the peak over the ten replies' total size.
#
#   BUILD_TYPE=Release SANITIZE=none BUILD_DIR=build-rel scripts/build.sh
#   bash bench/dbsvc_load.sh [build-rel] [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-rel}" && pwd)"
seconds="${2:-10}"
connections=8
threads=2
work="$(mktemp -d /tmp/dbsvc-load.XXXXXX)"
pg_state="$work/pg"
service_pids=()
cleanup() {
  for pid in "${service_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  bash "$root/db_service/core/tests/support/pg_cluster.sh" stop "$pg_state" || true
  rm -rf "$work"
}
trap cleanup EXIT
load() { uptime | sed 's/.*load average: //'; }

bash "$root/db_service/core/tests/support/pg_cluster.sh" start "$pg_state"
read -r host port user <"$pg_state/conninfo"
psql_() { psql -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$user" "$@"; }
for database in events big; do
  psql_ -d postgres -c "CREATE DATABASE $database"
  psql_ -d "$database" -f "$root/db_service/core/tests/support/event_store_schema.sql"
done
psql_ -d events <<'SQL'
INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable, variable_value,
                             variable_changed_at, author)
  SELECT n, 'd' || (n % 10), 'a' || (n % 100), 'c' || (n % 20),
         CASE WHEN n <= 100 THEN 'AbonentTitle' WHEN n <= 120 THEN 'ConnectionTitle' ELSE 'InConnectionChannelMicGain' END,
         'value ' || n, TIMESTAMP '2025-03-01' + n * INTERVAL '1 second', 'op'
  FROM generate_series(1, 10000) AS n;
INSERT INTO audit_events
  SELECT n, TIMESTAMP '2025-03-01' + n * INTERVAL '1 second', 'u' || (n % 100), 'ws' || (n % 7), 'u' || (n % 100),
         CASE WHEN n <= 100 THEN 'user_creation' WHEN n % 2 = 0 THEN 'login' ELSE 'logout' END,
         CASE WHEN n <= 100 THEN jsonb_build_object('Login', 'user ' || n) END, true, NULL
  FROM generate_series(1, 10000) AS n;
INSERT INTO system_log
  SELECT n, TIMESTAMP '2025-03-01' + n * INTERVAL '1 second', n % 64, CASE WHEN n % 2 = 0 THEN 'A' ELSE 'B' END,
         'system log line number ' || n, n % 6
  FROM generate_series(1, 10000) AS n;
ANALYZE;
SQL
psql_ -d big <<'SQL'
INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable, variable_value,
                             variable_changed_at, author, description)
  SELECT n, 'd' || (n % 10), 'a' || (n % 100), 'c' || (n % 20),
         CASE WHEN n <= 100 THEN 'AbonentTitle' WHEN n <= 120 THEN 'ConnectionTitle' ELSE 'InConnectionChannelMicGain' END,
         'value ' || n, TIMESTAMP '2025-03-01' + n * INTERVAL '1 second', 'op', 'Änderung, "quoted" ' || n
  FROM generate_series(1, 25000) AS n;
ANALYZE;
SQL

# A service in a folder of its own on a free port, reading `database`, with
# its debug log in that folder (removed with the work folder); sets
# started_port and started_pid (not in a subshell: the cleanup must know
# every service).
start_service() {
  local database="$1" folder="$work/service-$1" service_port
  service_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  mkdir -p "$folder/storage"
  cp "$build/dbsvc" "$folder/"
  # Its debug log in its own folder, not in the dbsvc.logs folder of the
  # system's temporary folder that every other dbsvc shares.
  cat >"$folder/dbsvc.log_settings.json" <<JSON
{"LogFolderPath":"$folder","LoggingLevel":2,"LogStates":[]}
JSON
  cat >"$folder/storage/Config-Config.json" <<JSON
{"type":"Config","key":"Config","value":{"SecuredRestServer":false,"RestServerAddresses":["127.0.0.1"],
 "RestServerPort":$service_port,"DatabaseParameters":{"Address":"$host","Port":$port,"DatabaseName":"$database",
 "Username":"$user","Password":"unused"},"SystemLogConfig":{"RowsLimit":100000}}}
JSON
  (cd "$folder" && exec ./dbsvc >/dev/null 2>&1) &
  started_pid=$!
  service_pids+=("$started_pid")
  started_port="$service_port"
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$service_port/api/version" && break
    sleep 0.2
  done
}
start_service events
service_port="$started_port"
start_service big
big_port="$started_port"
big_pid="$started_pid"

window=(-H 'IntervalStart: 2025-03-01 02:00:00' -H 'IntervalEnd: 2025-03-01 02:10:00')
for route in logs audit_logs system_logs; do
  records="$(curl -s "${window[@]}" "http://127.0.0.1:$service_port/$route" | grep -o '"EventTimestamp"' | wc -l)"
  echo "== /$route returns $records records per request"
done
echo "== load average: $(load)"
# wrk counts error replies as requests: its "Non-2xx" and socket error
# lines are shown too.
wrk_lines='^Requests/sec|^ +50%|^ +99%|Non-2xx|Socket errors'
rate() { grep -E "$1" "$2" | head -n 1 | grep -oE '[0-9]+(\.[0-9]+)?' | head -n 1; }
echo "== wrk /api/version ($connections connections, $threads threads, ${seconds}s)"
wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$service_port/api/version" \
  >"$work/wrk-version.txt"
grep -E "$wrk_lines" "$work/wrk-version.txt" || true
summary=""
for route in logs audit_logs system_logs; do
  echo "== wrk /$route (load average $(load))"
  wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "${window[@]}" \
    "http://127.0.0.1:$service_port/$route" >"$work/wrk-$route.txt"
  grep -E "$wrk_lines" "$work/wrk-$route.txt" || true
  # pgbench: the same statement with the same values, a new connection per
  # transaction as the service opens one per request (-C), and with the
  # connections kept.
  "$build/bench/bench_dbsvc_queries" --print-sql "$route" "2025-03-01 02:00:00" "2025-03-01 02:10:00" \
    >"$work/$route.sql"
  for mode in new kept; do
    flag=""
    [ "$mode" = new ] && flag="-C"
    echo "== pgbench /$route statement ($mode connections, load average $(load))"
    pgbench -n $flag -c "$connections" -j "$threads" -T "$seconds" -f "$work/$route.sql" \
      -h "$host" -p "$port" -U "$user" events >"$work/pgbench-$route-$mode.txt"
    grep -E "tps|latency average" "$work/pgbench-$route-$mode.txt" || true
  done
  route_rate="$(rate 'Requests/sec' "$work/wrk-$route.txt")"
  new_rate="$(rate '^tps' "$work/pgbench-$route-new.txt")"
  kept_rate="$(rate '^tps' "$work/pgbench-$route-kept.txt")"
  summary+="== /$route rate over pgbench's: $(awk -v a="$route_rate" -v b="$new_rate" 'BEGIN { printf "%.2f", a / b }')"
  summary+=" (a connection per transaction), $(awk -v a="$route_rate" -v b="$kept_rate" 'BEGIN { printf "%.3f", a / b }')"
  summary+=" (connections kept)"$'\n'
done
printf '%s' "$summary"
echo "== load average: $(load)"

# Memory: the peak is reset before the burst (clear_refs 5).
rss() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$big_pid/status"; }
reply_bytes="$(curl -s "http://127.0.0.1:$big_port/logs" | wc -c)"
echo "== memory: ten concurrent unfiltered /logs of $reply_bytes bytes each (load average $(load))"
idle="$(rss VmRSS)"
echo 5 >"/proc/$big_pid/clear_refs"
curls=()
for _ in $(seq 1 10); do
  curl -s -o /dev/null "http://127.0.0.1:$big_port/logs" &
  curls+=($!)
done
wait "${curls[@]}"
peak="$(rss VmHWM)"
after=()
for _ in 1 2 3; do
  sleep 1
  after+=("$(rss VmRSS)")
done
echo "== resident set: idle ${idle} kB, peak ${peak} kB, after 1/2/3 s ${after[*]} kB"
awk -v peak="$peak" -v idle="$idle" -v bytes="$reply_bytes" 'BEGIN {
  printf "== peak over the replies'"'"' total size: %.2f (%.2f above the idle level)\n",
    peak * 1024 / (10 * bytes), (peak - idle) * 1024 / (10 * bytes) }'
echo "== load average: $(load)"
