#!/usr/bin/env bash
# A throwaway PgBouncer in front of a PostgreSQL server, for the dbsvc tests
# of a connection pooler between the service and its database.
#
#   pg_bouncer.sh start STATE_DIR HOST PORT MODE
#                       start PgBouncer on a free port of 127.0.0.1 in pool
#                       mode MODE (session, transaction, statement) with
#                       every database of HOST:PORT behind it, and write its
#                       connection to STATE_DIR/conninfo ("host port" on one
#                       line)
#   pg_bouncer.sh stop STATE_DIR
#                       stop it and remove its folder
#
# Apart from the address, the pool mode and its own files it keeps
# PgBouncer's default settings (among them: no start-up parameters ignored).
# It trusts every user (the test cluster trusts them too). PgBouncer refuses
# to run as root, so under root it runs as "postgres", as the test cluster
# does. Exit code 3 when PgBouncer is not installed.
set -euo pipefail

command="${1:?start or stop}"
state="${2:?state folder}"

# as_owner, $owner and free_port.
source "$(dirname "${BASH_SOURCE[0]}")/server_owner.sh"

case "$command" in
  start)
    target_host="${3:?database host}"
    target_port="${4:?database port}"
    mode="${5:?pool mode}"
    bouncer="$(PATH="$PATH:/usr/sbin:/sbin" command -v pgbouncer || true)"
    if [ -z "$bouncer" ]; then
      echo "pg_bouncer.sh: PgBouncer is not installed (scripts/install-deps.sh installs it)" >&2
      exit 3
    fi
    mkdir -p "$state"
    if [ -f "$state/folder" ]; then
      "$0" stop "$state" || true
      mkdir -p "$state"
    fi
    folder="$(mktemp -d /tmp/vt-pgbouncer.XXXXXX)"
    if [ -n "$owner" ]; then chown "$owner": "$folder"; fi
    echo "$folder" >"$state/folder"
    # The user list must name each user even when nobody is asked for a
    # password; the tests' cluster has the one user "vtest".
    echo '"vtest" ""' >"$folder/users.txt"
    # Another process may take the port between the check and PgBouncer's
    # bind: try a few.
    for attempt in 1 2 3 4 5; do
      port="$(free_port)"
      cat >"$folder/pgbouncer.ini" <<INI
[databases]
* = host=$target_host port=$target_port

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = trust
auth_file = $folder/users.txt
pool_mode = $mode
logfile = $folder/pgbouncer.log
pidfile = $folder/pgbouncer.pid
INI
      if [ -n "$owner" ]; then chown "$owner": "$folder"/*; fi
      if as_owner "$bouncer" -d -q "$folder/pgbouncer.ini" 2>>"$folder/start.log"; then
        for _ in $(seq 1 100); do
          if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; then
            echo "127.0.0.1 $port" >"$state/conninfo"
            exit 0
          fi
          sleep 0.1
        done
      fi
      if [ -f "$folder/pgbouncer.pid" ]; then kill "$(cat "$folder/pgbouncer.pid")" 2>/dev/null || true; fi
    done
    cat "$folder/start.log" "$folder/pgbouncer.log" >&2 2>/dev/null || true
    exit 1
    ;;
  stop)
    if [ -f "$state/folder" ]; then
      folder="$(cat "$state/folder")"
      if [ -f "$folder/pgbouncer.pid" ]; then
        pid="$(cat "$folder/pgbouncer.pid")"
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
          kill -0 "$pid" 2>/dev/null || break
          sleep 0.1
        done
      fi
      rm -rf "$folder"
    fi
    rm -rf "$state"
    ;;
  *)
    echo "pg_bouncer.sh: start or stop" >&2
    exit 2
    ;;
esac
