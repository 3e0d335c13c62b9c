#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a throw-away PostgreSQL cluster of its own (initdb and pg_ctl, as the
# postgres user when run as root) on a free loopback port, or skips (77) with the reason where
# PostgreSQL is not installed. The command finds it through PGHOST, PGPORT, PGUSER, PGDATABASE;
# FIZZ_PG_STOP and FIZZ_PG_START are shell commands that stop and start it again.
# Usage: with_postgres.sh COMMAND...
set -euo pipefail
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL is not installed (the postgresql package): skipped" >&2
    exit 77
fi
dir=$(mktemp -d -t fizz-pg.XXXXXX)
chmod 755 "$dir"
as=()
if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$dir"
    as=(runuser -u postgres --)
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ctl="${as[*]} $bin/pg_ctl -D $dir/data -l $dir/log -w"
cleanup() {
    $ctl stop -m immediate >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT
"${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 >/dev/null
# One role must give its password, so the tests see that the server sends it.
sed -i '1i host all fizz_password 127.0.0.1/32 scram-sha-256' "$dir/data/pg_hba.conf"
cat >> "$dir/data/postgresql.conf" <<CONF
port = $port
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir'
fsync = off
max_connections = 200
CONF
$ctl start >/dev/null
export PGHOST=127.0.0.1 PGPORT=$port PGUSER=postgres PGDATABASE=postgres
export FIZZ_PG_STOP="$ctl stop -m fast" FIZZ_PG_START="$ctl start"
"$@"
