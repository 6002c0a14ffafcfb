#!/usr/bin/env bash
# Signature, delta and patch of one large file with scattered edits, by
# delta-tool and by rdiff with the same options (MD4 strong sums, rollsum
# weak sums, the engine's block length for the file's size, strong length
# 8), in one run. Prints each program's best and median wall time of RUNS
# interleaved rounds, its peak memory, rdiff's time divided by ours (above
# 1: we are faster), and the machine's load average before and after each
# step (the figures are only comparable at a similar load).
#
# usage: bench/delta-vs-rdiff.sh [SIZE]    SIZE in bytes, or with K, M or G
#                                          (default 1G)
# env:   DELTA_TOOL  path of delta-tool (default: build/bin/delta-tool)
#        RUNS        rounds per step (default 5)
#        PIN         CPU list both programs are pinned to with taskset
#                    (e.g. 0,1), else they run on every CPU
#        BENCH_TMP   folder for the temporary files (default: $TMPDIR or /tmp)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tool="${DELTA_TOOL:-$here/../build/bin/delta-tool}"
runs="${RUNS:-5}"
pin="${PIN:-}"
size_arg="${1:-1G}"

case "$size_arg" in
  *[Kk]) size=$(( ${size_arg%?} * 1024 )) ;;
  *[Mm]) size=$(( ${size_arg%?} * 1024 * 1024 )) ;;
  *[Gg]) size=$(( ${size_arg%?} * 1024 * 1024 * 1024 )) ;;
  *) size=$size_arg ;;
esac
[ -x "$tool" ] || { echo "delta-tool not found at $tool (set DELTA_TOOL)" >&2; exit 1; }
command -v rdiff > /dev/null || { echo "rdiff is not installed" >&2; exit 1; }
command -v python3 > /dev/null || { echo "python3 is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is not installed (package time)" >&2; exit 1; }

# The engine's block-length table.
block_for() {
  local s=$1 k=1024 m=$((1024 * 1024)) g=$((1024 * 1024 * 1024))
  if   [ "$s" -le $((512 * k)) ]; then echo 128
  elif [ "$s" -le $((2 * m)) ];   then echo 512
  elif [ "$s" -le $((8 * m)) ];   then echo 2048
  elif [ "$s" -le $((32 * m)) ];  then echo 8192
  elif [ "$s" -le $((128 * m)) ]; then echo 32768
  elif [ "$s" -le $((512 * m)) ]; then echo 131072
  elif [ "$s" -le $((2 * g)) ];   then echo 524288
  elif [ "$s" -le $((8 * g)) ];   then echo 2097152
  else echo 8388608
  fi
}
block=$(block_for "$size")

work="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/delta-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "file: $size bytes, block length $block, strong length 8, $runs interleaved pairs${pin:+, pinned to CPUs $pin}"
head -c "$size" /dev/urandom > "$work/basis"
cp "$work/basis" "$work/new"
# Scattered edits: 64 overwrites of 1..200 bytes at random offsets, and 16
# insertions of a few bytes (which shift everything after them), written as
# a stream so that a file of several GiB needs no more memory than a piece.
python3 - "$work/basis" "$work/new" "$size" <<'PY'
import os, random, sys
src, dst, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(20261215)
overwrites = sorted((rng.randrange(0, max(1, size - 200)), os.urandom(rng.randint(1, 200))) for _ in range(64))
inserts = sorted((rng.randrange(0, size + 1), os.urandom(rng.randint(1, 9))) for _ in range(16))
with open(dst, 'r+b') as f:
    for at, data in overwrites:
        f.seek(at)
        f.write(data)
# Rewrite from the first insertion on, pushing the rest along.
with open(dst, 'rb') as f:
    f.seek(inserts[0][0])
    tail_path = dst + '.tail'
    with open(tail_path, 'wb') as out:
        pos = inserts[0][0]
        for i, (at, data) in enumerate(inserts):
            out.write(data)
            stop = inserts[i + 1][0] if i + 1 < len(inserts) else size
            while pos < stop:
                chunk = f.read(min(8 << 20, stop - pos))
                if not chunk:
                    break
                out.write(chunk)
                pos += len(chunk)
with open(dst, 'r+b') as f:
    f.truncate(inserts[0][0])
    f.seek(inserts[0][0])
    with open(tail_path, 'rb') as t:
        while True:
            chunk = t.read(8 << 20)
            if not chunk:
                break
            f.write(chunk)
os.remove(tail_path)
PY

# pairs NAME "RDIFF COMMAND" "OUR COMMAND": runs the two RUNS times each,
# interleaved (rdiff, ours, rdiff, ours, ...), so that a change in the
# machine's load hits both alike. Sets T[r<k>] / T[o<k>] to "min median"
# wall seconds and M[r<k>] / M[o<k>] to the largest resident set in KiB
# (GNU time; its own few MiB are the floor). k is the step's first letter.
pairs() {
  local step=$1 rcmd=$2 ocmd=$3 out
  load_before=$(load)
  out=$(python3 - "$runs" "$work/rss" "$pin" "$rcmd" "$ocmd" <<'PY'
import shlex, statistics, subprocess, sys, time
runs, rss_file, pin = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cmds = [shlex.split(c) for c in sys.argv[4:6]]
prefix = ["taskset", "-c", pin] if pin else []
times, peaks = [[], []], [0, 0]
for _ in range(runs):
    for k, cmd in enumerate(cmds):
        t0 = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + prefix + cmd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        t = time.monotonic() - t0
        if done.returncode != 0:
            sys.stderr.write(done.stderr.decode(errors="replace"))
            sys.exit(1)
        times[k].append(t)
        with open(rss_file) as f:
            peaks[k] = max(peaks[k], int(f.read().split()[-1]))
for k in range(2):
    print(f"{min(times[k]):.6f} {statistics.median(times[k]):.6f} {peaks[k]}")
PY
) || { echo "$step failed" >&2; exit 1; }
  local k=${step:0:1}
  L[$k]="$load_before -> $(load)"
  read -r rmin rmed rpeak ominn omed opeak <<< "$(echo $out)"
  T[r$k]="$rmin $rmed"; M[r$k]=$rpeak
  T[o$k]="$ominn $omed"; M[o$k]=$opeak
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
declare -A T M L
rd="rdiff -f -H md4 -R rollsum -b $block -S 8"
pairs signature "$rd signature $work/basis $work/rdiff.sig" "$tool -b $block -S 8 signature $work/basis $work/our.sig"
cmp -s "$work/rdiff.sig" "$work/our.sig" || { echo "signatures differ" >&2; exit 1; }
pairs delta "$rd delta $work/rdiff.sig $work/new $work/rdiff.delta" "$tool delta $work/our.sig $work/new $work/our.delta"
# Each patches the other's delta, so both readers are checked too.
pairs patch "rdiff -f patch $work/basis $work/our.delta $work/rdiff.out" "$tool patch $work/basis $work/rdiff.delta $work/our.out"
cmp -s "$work/rdiff.out" "$work/new" || { echo "rdiff's rebuild differs" >&2; exit 1; }
cmp -s "$work/our.out" "$work/new" || { echo "our rebuild differs" >&2; exit 1; }

printf '%-10s %17s %17s %10s %10s %12s  %s\n' step "rdiff min/med s" "ours min/med s" "rdiff KiB" "ours KiB" "ratio min/med" "load avg (1/5/15 min) before -> after"
for step in signature delta patch; do
  k=${step:0:1}
  read -r rmin rmed <<< "${T[r$k]}"
  read -r omin omed <<< "${T[o$k]}"
  printf '%-10s %8.3f %8.3f %8.3f %8.3f %10d %10d %6.2f %5.2f  %s\n' "$step" "$rmin" "$rmed" "$omin" "$omed" \
    "${M[r$k]}" "${M[o$k]}" "$(awk -v r="$rmin" -v o="$omin" 'BEGIN { print r / o }')" \
    "$(awk -v r="$rmed" -v o="$omed" 'BEGIN { print r / o }')" "${L[$k]}"
done
printf 'delta sizes: rdiff %d bytes, ours %d bytes\n' "$(stat -c %s "$work/rdiff.delta")" "$(stat -c %s "$work/our.delta")"
