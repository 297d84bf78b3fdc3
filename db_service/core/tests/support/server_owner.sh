# Sourced by the scripts that start the dbsvc tests' own servers
# (pg_cluster.sh, pg_bouncer.sh). Neither PostgreSQL nor PgBouncer runs as
# root: under root they run as "postgres" ($owner, as_owner), otherwise as
# the caller. free_port prints a port of 127.0.0.1 that nothing listens on
# now.

owner=""
if [ "$(id -u)" -eq 0 ]; then owner="postgres"; fi
as_owner() {
  if [ -n "$owner" ]; then runuser -u "$owner" -- "$@"; else "$@"; fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
