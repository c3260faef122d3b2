#!/usr/bin/env bash
# CTest's fixture for the server tests (see server.cmake):
#
#   tests/server_cluster.sh start <build dir>   starts this build's throwaway cluster and writes
#                                               its connection string to <build dir>/test-pg.conninfo
#   tests/server_cluster.sh stop <build dir>    stops it and removes both files
#
# The cluster's state file is <build dir>/test-pg.state: one cluster per build directory,
# apart from a developer's own (build/pg-cluster.state). When CORVELL_TEST_PG already
# names a cluster (scripts/test, or one started by hand), the tests use that one and
# nothing is started here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: tests/server_cluster.sh start|stop <build dir>" >&2; exit 2; }
export CORVELL_PG_STATE="$2/test-pg.state"
conninfo="$2/test-pg.conninfo"
case "$1" in
  start)
    rm -f "$conninfo"
    if [ -n "${CORVELL_TEST_PG:-}" ]; then exit 0; fi
    "$root/scripts/pg-cluster" start
    eval "$("$root/scripts/pg-cluster" env)"
    printf '%s\n' "$CORVELL_TEST_PG" >"$conninfo"
    ;;
  stop)
    rm -f "$conninfo"
    "$root/scripts/pg-cluster" stop
    ;;
  *) echo "usage: tests/server_cluster.sh start|stop <build dir>" >&2; exit 2 ;;
esac
