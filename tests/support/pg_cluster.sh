#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: initdb and pg_ctl in a folder of its own, the
# server listening only on a socket in that folder. The server refuses to run as root, so under
# root it runs as the unprivileged user custlist-pg, made here when missing.
#   pg_cluster.sh available            exit 0 when the server's programs are installed, else
#                                      print why not and exit 1
#   pg_cluster.sh start                make and start a cluster; prints its folder. It is stopped
#                                      when the caller ends (PG_CLUSTER_OWNER: another process).
#                                      PG_CLUSTER_TCP=1: it listens on 127.0.0.1 too, at its port,
#                                      where custlist_pw gives its password
#   pg_cluster.sh standby DIR          make and start a streaming standby of the cluster in DIR
#                                      (a base backup); prints its folder, stopped as start's is
#   pg_cluster.sh port DIR             the port the cluster's socket is named by, and that it
#                                      listens on with PG_CLUSTER_TCP=1: one of E2E_PORTS (LO-HI,
#                                      default 20000-32767), the server's own once it started
#   pg_cluster.sh stop DIR             stop it (immediate) and remove the folder
#   pg_cluster.sh kill DIR             stop it at once (immediate), keeping the folder
#   pg_cluster.sh promote DIR          make a standby the primary (it takes writes)
#   pg_cluster.sh restart DIR          stop (if running) and start it again (connections are cut)
#   pg_cluster.sh psql DIR DB SQL      run SQL as the cluster's superuser (custlist); rows a|b
#   pg_cluster.sh load-sample DIR DB FILE   create DB holding the sample's customer table
# The cluster's superuser is custlist (trust on the socket); custlist_pw (password "pw-secret")
# has to give its password (scram-sha-256), for the tests of the password and the login.
set -euo pipefail
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
user=custlist-pg

port_of() { cat "$1/port"; }

# "LO HI" of E2E_PORTS (LO-HI or one port), by default 20000-32767: below the ports Linux gives
# outgoing connections (32768-60999), so that none of those is ever in the way.
port_range() {
  local range=${E2E_PORTS:-20000-32767}
  if [[ $range =~ ^([0-9]+)(-([0-9]+))?$ ]]; then
    local lo=$((10#${BASH_REMATCH[1]})) hi=$((10#${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}))
    if ((1024 <= lo && lo <= hi && hi <= 65535)); then
      echo "$lo $hi"
      return
    fi
  fi
  echo "E2E_PORTS must be LO-HI (e.g. 43000-43999) or one port, within 1024-65535, not '$range'" >&2
  return 1
}

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi
}

client() {  # psql as the superuser, quiet, rows as a|b
  local dir=$1 db=$2
  shift 2
  PGPASSFILE="$dir/no-pgpass" PGSERVICEFILE="$dir/no-service" psql -X -q -At -v ON_ERROR_STOP=1 \
    -h "$dir" -p "$(port_of "$dir")" -U custlist -d "$db" "$@"
}

# Starts the server of $1 at the port in $1/port.
start_server() {
  local listen=''
  [ ! -f "$1/tcp" ] || listen=127.0.0.1
  as_server "$bin/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 30 -s \
    -o "-c listen_addresses='$listen' -c unix_socket_directories='$1' -c port=$(port_of "$1")" start
}

# Starts a new cluster's server at a port of E2E_PORTS, the server binding it itself: from a
# random one of the range on, the next whenever the server found its port in use, up to 50.
start_new_server() {
  local dir=$1 range lo hi span from i lines
  range=$(port_range) || return 1
  read -r lo hi <<<"$range"
  span=$((hi - lo + 1))
  from=$(((RANDOM << 15 | RANDOM) % span))
  for ((i = 0; i < span && i < 50; i++)); do
    echo $((lo + (from + i) % span)) >"$dir/port"
    lines=0
    [ ! -f "$dir/server.log" ] || lines=$(wc -l <"$dir/server.log")
    start_server "$dir" && return
    awk -v after="$lines" 'NR > after && /Address already in use/ { taken = 1 } END { exit !taken }' \
      "$dir/server.log" || return 1
  done
  echo "no port of E2E_PORTS=$lo-$hi was free for the server" >&2
  return 1
}

new_folder() {
  local dir
  dir=$(mktemp -d /tmp/custlist-pg.XXXXXX)
  chmod 755 "$dir"
  [ "$(id -u)" -ne 0 ] || chown -R "$user" "$dir"
  echo "$dir"
}

# Should the caller (or PG_CLUSTER_OWNER, a process id) end without stopping the cluster in $1
# (a test killed at its time-out), the cluster goes with it. The owner is known by its number
# and start time (/proc/PID/stat, field 22): its number alone may soon be another process's.
stop_with_owner() {
  local owner=${PG_CLUSTER_OWNER:-$PPID}
  setsid bash -c 'started() {
                    local stat
                    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
                    read -r -a stat <<<"${stat##*) }"
                    echo "${stat[19]}"
                  }
                  since=$(started "$1")
                  while [ -n "$since" ] && [ "$(started "$1")" = "$since" ] && [ -d "$2" ]; do
                    sleep 1
                  done
                  [ ! -d "$2" ] || "$3" stop "$2"' watch "$owner" "$1" "$0" \
    </dev/null >/dev/null 2>&1 &
}

case "${1:-}" in
  available)
    for p in initdb pg_ctl postgres; do
      [ -x "$bin/$p" ] || { echo "PostgreSQL is not installed ($bin/$p is missing; tools/setup installs postgresql-15)"; exit 1; }
    done
    command -v psql >/dev/null || { echo "psql is not installed"; exit 1; }
    if [ "$(id -u)" -eq 0 ] && ! id "$user" >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" \
        >/dev/null 2>&1 || id "$user" >/dev/null 2>&1 ||
        { echo "cannot create the unprivileged user $user for the server"; exit 1; }
    fi
    ;;
  start)
    "$0" available >/dev/null
    port_range >/dev/null
    dir=$(new_folder)
    stop_with_owner "$dir"  # from the start: a start cut short leaves nothing behind either
    as_server "$bin/initdb" -D "$dir/data" -U custlist -A trust -E UTF8 --locale=C.UTF-8 -N \
      >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    cat >>"$dir/data/postgresql.conf" <<CONF
fsync = off
synchronous_commit = off
full_page_writes = off
lc_messages = 'C'
log_statement = 'all'
log_line_prefix = '%a '
CONF
    # custlist_pw must give a password; everyone else is trusted on the socket, a standby's
    # stream of the changes too.
    as_server sh -c "printf 'local all custlist_pw scram-sha-256\nlocal all all trust\nlocal replication all trust\n' >'$dir/data/pg_hba.conf'"
    if [ "${PG_CLUSTER_TCP:-}" = 1 ]; then
      touch "$dir/tcp"
      as_server sh -c "printf 'host all custlist_pw 127.0.0.1/32 scram-sha-256\n' >>'$dir/data/pg_hba.conf'"
    fi
    start_new_server "$dir" || { cat "$dir/server.log" >&2; exit 1; }
    client "$dir" postgres -c "CREATE ROLE custlist_pw LOGIN PASSWORD 'pw-secret'" >/dev/null
    echo "$dir"
    ;;
  standby)
    primary=${2:?folder of the primary}
    dir=$(new_folder)
    stop_with_owner "$dir"
    # The base backup writes primary_conninfo and standby.signal (-R): the standby streams.
    as_server "$bin/pg_basebackup" -h "$primary" -p "$(port_of "$primary")" -U custlist \
      -D "$dir/data" -R -X stream -c fast >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
    start_new_server "$dir" || { cat "$dir/server.log" >&2; exit 1; }
    echo "$dir"
    ;;
  port)
    port_of "${2:?folder}"
    ;;
  kill)
    as_server "$bin/pg_ctl" -D "${2:?folder}/data" -m immediate -w -s stop >/dev/null
    ;;
  promote)
    as_server "$bin/pg_ctl" -D "${2:?folder}/data" -w -t 30 -s promote >/dev/null
    ;;
  stop)
    dir=${2:?folder}
    as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w -s stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  restart)
    dir=${2:?folder}
    as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w -s stop >/dev/null 2>&1 || true  # or stopped
    start_server "$dir"
    ;;
  psql)
    client "${2:?folder}" "${3:?database}" -c "${4:?sql}"
    ;;
  load-sample)
    dir=${2:?folder} db=${3:?database} file=${4:?sample sql}
    client "$dir" postgres -c "CREATE DATABASE \"$db\" OWNER custlist_pw" >/dev/null
    # The sample's SQL, less what only the local engine reads.
    sed -e '/^PRAGMA/d' -e 's/DATETIME/TIMESTAMP/' "$file" | client "$dir" "$db" >/dev/null
    client "$dir" "$db" -c "ALTER TABLE customer OWNER TO custlist_pw" >/dev/null
    ;;
  *)
    echo "usage: $0 available|start|standby DIR|port DIR|stop DIR|kill DIR|promote DIR|restart DIR|psql DIR DB SQL|load-sample DIR DB FILE" >&2
    exit 2
    ;;
esac
