#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for tests and benchmarks: made with initdb
# in a folder of its own, listening on a Unix socket in that folder only (no
# TCP), with trust authentication for that socket, run as the postgres user
# when we are root (the server refuses to run as root).
#   postgres_cluster.sh start DIR [SETTING=VALUE…]  makes DIR/data when missing, starts it
#                                                    and prints the URI of database "velmora"
#   postgres_cluster.sh stop DIR                    stops it (fast: sessions are ended)
#   postgres_cluster.sh createdb DIR NAME           adds an empty database, prints its URI
#   postgres_cluster.sh sql DIR DATABASE STATEMENT  runs SQL as the superuser, prints the rows
#   postgres_cluster.sh signal DIR STOP|CONT        stops or resumes the server and its sessions
# Every step is bounded in time; a failure prints the server's log.
set -euo pipefail

command=$1
dir=$(realpath -m "$2")
shift 2

bindir=""
for candidate in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
  if [[ -x $candidate/initdb ]]; then
    bindir=$candidate
    break
  fi
done
if [[ -z $bindir ]]; then
  echo "postgres_cluster.sh: no PostgreSQL server found (install the postgresql package)" >&2
  exit 1
fi

as_owner=()
if ((EUID == 0)); then
  as_owner=(runuser -u postgres --)
fi

uri() {
  printf 'postgresql:///%s?host=%s&user=postgres\n' "$1" "$dir"
}

case $command in
  start)
    mkdir -p "$dir"
    if ((EUID == 0)); then
      chown postgres: "$dir"
    fi
    chmod 0700 "$dir"
    if [[ ! -f $dir/data/PG_VERSION ]]; then
      timeout 120 "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust \
        --encoding=UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
      fresh=1
    fi
    options="-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=100"
    for setting in "$@"; do
      options+=" -c $setting"
    done
    if ! timeout 60 "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 50 \
      -o "$options" start >/dev/null; then
      cat "$dir/server.log" >&2
      exit 1
    fi
    if [[ ${fresh:-0} == 1 ]]; then
      timeout 30 "$bindir/psql" -qAt -h "$dir" -U postgres -d postgres -c "CREATE DATABASE velmora" >/dev/null
    fi
    uri velmora
    ;;
  stop)
    if [[ -f $dir/data/postmaster.pid ]]; then
      timeout 60 "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 50 stop >/dev/null ||
        timeout 30 "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 20 stop >/dev/null
    fi
    ;;
  createdb)
    timeout 30 "$bindir/psql" -qAt -h "$dir" -U postgres -d postgres -c "CREATE DATABASE \"$1\"" >/dev/null
    uri "$1"
    ;;
  signal)
    # The postmaster and every process it started: its own and its children.
    if [[ -f $dir/data/postmaster.pid ]]; then
      postmaster=$(head -1 "$dir/data/postmaster.pid")
      # shellcheck disable=SC2046 # one pid a word
      kill "-$1" "$postmaster" $(pgrep -P "$postmaster") 2>/dev/null || true
    fi
    ;;
  sql)
    timeout 30 "$bindir/psql" -qAt -v ON_ERROR_STOP=1 -h "$dir" -U postgres -d "$1" -c "$2"
    ;;
  *)
    echo "postgres_cluster.sh: unknown command $command" >&2
    exit 2
    ;;
esac
