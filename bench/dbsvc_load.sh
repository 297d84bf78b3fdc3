#!/usr/bin/env bash
# Load test of dbsvc on loopback, bounded in time: wrk against /api/version
# and /logs (the variable-change log over a fixture of 10,000 changes),
# beside pgbench running the same /logs statement with the same number of
# connections and threads. Prints requests (transactions) per second and
# the latency percentiles.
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
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill -TERM "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  bash "$root/db_service/core/tests/support/pg_cluster.sh" stop "$pg_state" || true
  rm -rf "$work"
}
trap cleanup EXIT

bash "$root/db_service/core/tests/support/pg_cluster.sh" start "$pg_state"
read -r host port user <"$pg_state/conninfo"
psql_() { psql -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$user" "$@"; }
psql_ -d postgres -c "CREATE DATABASE events"
psql_ -d events -f "$root/db_service/core/tests/support/event_store_schema.sql"
psql_ -d events <<'SQL'
INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable, variable_value,
                             variable_changed_at, author)
  SELECT n, 'd' || (n % 10), 'a' || (n % 100), 'c' || (n % 20),
         CASE WHEN n <= 100 THEN 'AbonentTitle' WHEN n <= 120 THEN 'ConnectionTitle' ELSE 'InConnectionChannelMicGain' END,
         'value ' || n, TIMESTAMP '2025-03-01' + n * INTERVAL '1 second', 'op'
  FROM generate_series(1, 10000) AS n;
ANALYZE;
SQL

# The service in a folder of its own, listening on a free port.
service_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$work/service/storage"
cp "$build/dbsvc" "$work/service/"
cat >"$work/service/storage/Config-Config.json" <<JSON
{"type":"Config","key":"Config","value":{"SecuredRestServer":false,"RestServerAddresses":["127.0.0.1"],
 "RestServerPort":$service_port,"DatabaseParameters":{"Address":"$host","Port":$port,"DatabaseName":"events",
 "Username":"$user","Password":"unused"},"SystemLogConfig":{"RowsLimit":100000}}}
JSON
"$work/service/dbsvc" >/dev/null 2>&1 &
service_pid=$!
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://127.0.0.1:$service_port/api/version" && break
  sleep 0.2
done

logs_rows="$(curl -s -H 'IntervalStart: 2025-03-01 02:00:00' -H 'IntervalEnd: 2025-03-01 02:10:00' \
  "http://127.0.0.1:$service_port/logs" | grep -o '"EventTimestamp"' | wc -l)"
echo "== /logs returns $logs_rows records per request"
echo "== load average: $(uptime | sed 's/.*load average: //')"
# wrk counts error replies as requests: its "Non-2xx" and socket error
# lines are shown too.
wrk_lines='^Requests/sec|^ +50%|^ +99%|Non-2xx|Socket errors'
echo "== wrk /api/version ($connections connections, $threads threads, ${seconds}s)"
wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$service_port/api/version" \
  >"$work/wrk-version.txt"
grep -E "$wrk_lines" "$work/wrk-version.txt" || true
echo "== wrk /logs"
wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
  -H 'IntervalStart: 2025-03-01 02:00:00' -H 'IntervalEnd: 2025-03-01 02:10:00' \
  "http://127.0.0.1:$service_port/logs" >"$work/wrk-logs.txt"
grep -E "$wrk_lines" "$work/wrk-logs.txt" || true

# pgbench: the same statement with the same values, a new connection per
# transaction as the service opens one per request (-C), and with the
# connections kept.
"$build/bench/bench_dbsvc_queries" --print-logs-sql "2025-03-01 02:00:00" "2025-03-01 02:10:00" >"$work/logs.sql"
pgbench_() {
  pgbench -n "$@" -c "$connections" -j "$threads" -T "$seconds" -f "$work/logs.sql" -h "$host" -p "$port" -U "$user" \
    events
}
echo "== pgbench /logs statement (-C: a connection per transaction)"
pgbench_ -C >"$work/pgbench-new.txt"
grep -E "tps|latency average" "$work/pgbench-new.txt" || true
echo "== pgbench /logs statement (connections kept)"
pgbench_ >"$work/pgbench-kept.txt"
grep -E "tps|latency average" "$work/pgbench-kept.txt" || true

rate() { grep -E "$1" "$2" | head -n 1 | grep -oE '[0-9]+(\.[0-9]+)?' | head -n 1; }
logs_rate="$(rate 'Requests/sec' "$work/wrk-logs.txt")"
new_rate="$(rate '^tps' "$work/pgbench-new.txt")"
kept_rate="$(rate '^tps' "$work/pgbench-kept.txt")"
echo "== /logs rate over pgbench's: $(awk -v a="$logs_rate" -v b="$new_rate" 'BEGIN { printf "%.2f", a / b }')" \
  "(a connection per transaction), $(awk -v a="$logs_rate" -v b="$kept_rate" 'BEGIN { printf "%.3f", a / b }')" \
  "(connections kept)"
echo "== load average: $(uptime | sed 's/.*load average: //')"
