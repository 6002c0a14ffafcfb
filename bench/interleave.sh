#!/usr/bin/env bash
# Runs two or more benchmarks of one Google Benchmark program in interleaved
# rounds (A, B, A, B, ...), so that a change in the machine's load hits each
# alike, and prints each one's best and median of a counter (the best of a
# time is its minimum, of a rate its maximum: the minimum time).
#
# usage: bench/interleave.sh PROGRAM COUNTER FILTER...
#   PROGRAM  a benchmark program (build/bench/channel_bench)
#   COUNTER  real_time, bytes_per_second, items_per_second or a user counter
#   FILTER   a --benchmark_filter regex naming one benchmark each
# env:   ROUNDS  rounds (default 5)
#        PIN     CPU list every run is pinned to with taskset (e.g. 0,1)
set -euo pipefail
[ $# -ge 3 ] || { sed -n 2,12p "$0" >&2; exit 2; }
program=$1 counter=$2
shift 2
exec python3 - "$program" "$counter" "${ROUNDS:-5}" "${PIN:-}" "$@" <<'PY'
import json, statistics, subprocess, sys
program, counter, rounds, pin, filters = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:]
prefix = ["taskset", "-c", pin] if pin else []
values = {f: [] for f in filters}
names = {}
for _ in range(rounds):
    for f in filters:
        out = subprocess.run(prefix + [program, "--benchmark_filter=" + f, "--benchmark_format=json"],
                             check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
        if len(runs) != 1:
            sys.exit(f"filter {f!r} matched {len(runs)} benchmarks")
        if "error_occurred" in runs[0] and runs[0]["error_occurred"]:
            sys.exit(f"{runs[0]['name']}: {runs[0].get('error_message')}")
        names[f] = runs[0]["name"]
        values[f].append(float(runs[0][counter]))
rate = counter.endswith("_per_second")
print(f"{rounds} interleaved rounds{', pinned to CPUs ' + pin if pin else ''}; {counter}: best / median")
def show(v):
    return f"{v / 1e9:.3f}G" if v >= 1e8 else f"{v:.4g}"
for f in filters:
    v = values[f]
    best = max(v) if rate else min(v)
    print(f"  {names[f]:<60} {show(best):>10} {show(statistics.median(v)):>10}")
PY
