#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the database tests of dbsvc.
#
#   pg_cluster.sh start STATE_DIR   initdb into a fresh temporary folder, start
#                                   the server on a free port of 127.0.0.1 and
#                                   write its connection to STATE_DIR/conninfo
#                                   ("host port user" on one line)
#   pg_cluster.sh stop STATE_DIR    stop the server and remove its folder
#
# The server runs as an unprivileged user: the caller itself, or "postgres"
# when the caller is root (initdb refuses root). It trusts local connections
# of the user "vtest" only on 127.0.0.1 and its own socket folder, keeps no
# data safe on disk (fsync off) and is gone after stop. CTest runs start and
# stop as the fixture of every test labelled db.
set -euo pipefail

command="${1:?start or stop}"
state="${2:?state folder}"
pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$pg_bin" ]; then
  echo "pg_cluster.sh: no PostgreSQL server installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# as_owner, $owner and free_port.
source "$(dirname "${BASH_SOURCE[0]}")/server_owner.sh"

case "$command" in
  start)
    mkdir -p "$state"
    if [ -f "$state/datadir" ]; then
      "$0" stop "$state" || true
      mkdir -p "$state"
    fi
    data="$(mktemp -d /tmp/vt-pg.XXXXXX)"
    if [ -n "$owner" ]; then chown "$owner": "$data"; fi
    echo "$data" >"$state/datadir"
    as_owner "$pg_bin/initdb" -D "$data/db" -U vtest --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync >"$data/initdb.log" 2>&1 ||
      { cat "$data/initdb.log" >&2; exit 1; }
    # Another process may take the port between the check and the server's
    # bind: try a few.
    for attempt in 1 2 3 4 5; do
      port="$(free_port)"
      if as_owner "$pg_bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 60 \
          -o "-p $port -k $data -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
          start >/dev/null; then
        echo "127.0.0.1 $port vtest" >"$state/conninfo"
        exit 0
      fi
    done
    cat "$data/server.log" >&2
    exit 1
    ;;
  stop)
    if [ -f "$state/datadir" ]; then
      data="$(cat "$state/datadir")"
      as_owner "$pg_bin/pg_ctl" -D "$data/db" -m immediate -w stop >/dev/null 2>&1 || true
      rm -rf "$data"
    fi
    rm -rf "$state"
    ;;
  *)
    echo "pg_cluster.sh: start or stop" >&2
    exit 2
    ;;
esac
