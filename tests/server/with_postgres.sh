#!/usr/bin/env bash
# Runs a command inside a throw-away PostgreSQL cluster (Debian's pg_virtualenv), or skips (77)
# with the reason where PostgreSQL is not installed. Usage: with_postgres.sh COMMAND...
set -euo pipefail
if ! command -v pg_virtualenv >/dev/null || ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
    echo "PostgreSQL is not installed (postgresql, postgresql-common): skipped" >&2
    exit 77
fi
exec pg_virtualenv -o fsync=off "$@"
