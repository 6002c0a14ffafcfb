#!/usr/bin/env bash
# Runs two or more benchmarks of one Google Benchmark program in interleaved
# rounds (A, B, A, B, ...), so that a change in the machine's load hits each
# alike, and prints each one's best and median of a counter (the best of a
# time is its minimum, of a rate its maximum: the minimum time).
#
# usage: bench/interleave.sh PROGRAM COUNTER FILTER...
#   PROGRAM  a benchmark program (build/bench/channel_bench)
#   COUNTER  real_time, bytes_per_second, items_per_second or a user
#            counter; several separated by commas (real_time,engine_cpu_s)
#   FILTER   a --benchmark_filter regex naming one benchmark each. An entry
#            of several words runs its own way: the words before the last
#            are a program of its own (an existing file, e.g. an older
#            build's) and flags for it; the last word is the regex:
#            "old/bench/backup-vs-rsync_bench --engine_workers=3 BM_X"
# env:   ROUNDS  rounds (default 5)
#        PIN     CPU list every run is pinned to with taskset (e.g. 0,1)
# A benchmark with repetitions of its own gives a value per repetition to
# each round (read from the full output file, whatever it displays).
set -euo pipefail
[ $# -ge 3 ] || { sed -n 2,20p "$0" >&2; exit 2; }
program=$1 counter=$2
shift 2
exec python3 - "$program" "$counter" "${ROUNDS:-5}" "${PIN:-}" "$@" <<'PY'
import json, os, shlex, statistics, subprocess, sys, tempfile
program, counters, rounds, pin, entries = sys.argv[1], sys.argv[2].split(","), int(sys.argv[3]), sys.argv[4], sys.argv[5:]
prefix = ["taskset", "-c", pin] if pin else []

def command(entry):
    words = shlex.split(entry)
    if len(words) == 1:
        return [program], words[0]
    own = [program]
    if os.path.isfile(words[0]) and os.access(words[0], os.X_OK):
        own = [words[0]]
        words = words[1:]
    return own + words[:-1], words[-1]

values = {e: {c: [] for c in counters} for e in entries}
names = {}
for _ in range(rounds):
    for e in entries:
        argv, regex = command(e)
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            subprocess.run(prefix + argv + ["--benchmark_filter=" + regex, "--benchmark_out=" + out.name,
                                            "--benchmark_out_format=json"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            benchmarks = json.load(open(out.name))["benchmarks"]
        runs = [b for b in benchmarks if b.get("run_type", "iteration") == "iteration"]
        for b in benchmarks:
            if b.get("error_occurred"):
                sys.exit(f"{b['name']}: {b.get('error_message')}")
        if len({b.get("run_name", b["name"]) for b in runs}) != 1:
            sys.exit(f"filter {regex!r} matched {len(runs)} benchmarks")
        names[e] = (e.rsplit(" ", 1)[0] + " " if " " in e else "") + runs[0].get("run_name", runs[0]["name"])
        for c in counters:
            # Each repetition of the round is a value of its own.
            values[e][c].extend(float(r[c]) for r in runs if c in r)
print(f"{rounds} interleaved rounds{', pinned to CPUs ' + pin if pin else ''}; best / median of each counter")
def show(v):
    return f"{v / 1e9:.3f}G" if v >= 1e8 else f"{v:.4g}"
for e in entries:
    line = f"  {names[e]:<60}"
    for c in counters:
        v = values[e][c]
        if not v:
            line += f"  {c}: -"
            continue
        best = max(v) if c.endswith("_per_second") else min(v)
        line += f"  {c}: {show(best)} / {show(statistics.median(v))}"
    print(line)
PY
