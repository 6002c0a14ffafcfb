#!/usr/bin/env bash
# bench/delta-vs-rdiff.sh at each size, on every CPU and pinned to two, one
# after the other: the figures of the delta engine against rdiff at the
# block lengths of 128 MiB, 1 GiB and 4 GiB files (32 KiB, 512 KiB, 2 MiB).
# The 4 GiB round needs about 20 GiB of free space under BENCH_TMP and a
# quarter of an hour.
#
# usage: bench/delta-vs-rdiff-sizes.sh [SIZE...]   (default: 128M 1G 4G)
# env:   PINS   CPU lists to run with, "all" for no pinning (default "all 0,1")
#        and everything bench/delta-vs-rdiff.sh reads (DELTA_TOOL, RUNS,
#        BENCH_TMP)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -gt 0 ] || set -- 128M 1G 4G
for size in "$@"; do
  for pin in ${PINS:-all 0,1}; do
    [ "$pin" = all ] && pin=""
    echo "== $size${pin:+, pinned to CPUs $pin}; nproc $(nproc); load average $(cut -d' ' -f1-3 /proc/loadavg)"
    PIN="$pin" "$here/delta-vs-rdiff.sh" "$size"
    echo
  done
done
