#!/bin/bash
# Sets VOLMAR against the others (bench/compare.sh) on a drive that answers
# every request after a delay, as a network share does: a FUSE file system
# of the test fixture (volmar-fuse-fixture, built with the tests where
# libfuse3 is installed) with many server threads. Needs root.
#
#   bench/latency.sh [MICROSECONDS] [RUNS]
#
# The tree: 4 levels, 10 directories in each directory above the last and
# 20 files in each (1,111 directories, 22,220 files); MICROSECONDS defaults
# to 1000. VOLMAR_BIN as for compare.sh; the fixture is looked for there.
set -euo pipefail

micros=${1:-1000}
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${VOLMAR_BIN:-$here/build/release/bin}
fixture=$bin/volmar-fuse-fixture
if [[ ! -x $fixture ]]; then
    echo "latency.sh: $fixture fehlt (mit den Tests und libfuse3-dev bauen)" >&2
    exit 2
fi
if [[ $(id -u) != 0 ]]; then
    echo "latency.sh: braucht root, um ein FUSE-Dateisystem einzuhängen" >&2
    exit 2
fi

work=$(mktemp -d)
mkdir "$work/drive"
"$fixture" latency "$micros" 10 4 20 "$work/drive" &
server=$!
cleanup() {
    umount -l "$work/drive" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rmdir "$work/drive" "$work" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
    grep -q " $work/drive " /proc/self/mountinfo && break
    sleep 0.1
done
echo "Laufwerk mit $micros µs je Anfrage: $work/drive"
VOLMAR_BIN=$bin VOLMAR_BENCH_PINNED=${VOLMAR_BENCH_PINNED:-0} "$here/bench/compare.sh" "$work/drive" "$runs"
