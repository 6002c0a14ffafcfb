#!/usr/bin/env bash
# Signature, delta and patch of one large file with scattered edits, by
# delta-tool and by rdiff with the same options (MD4 strong sums, rollsum
# weak sums, the engine's block length for the file's size, strong length
# 8), in one run. Prints each program's best wall time of RUNS rounds, its
# peak memory, and rdiff's time divided by ours (above 1: we are faster).
#
# usage: bench/delta-vs-rdiff.sh [SIZE]    SIZE in bytes, or with K, M or G
#                                          (default 1G)
# env:   DELTA_TOOL  path of delta-tool (default: build/bin/delta-tool)
#        RUNS        rounds per step (default 3)
#        BENCH_TMP   folder for the temporary files (default: $TMPDIR or /tmp)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tool="${DELTA_TOOL:-$here/../build/bin/delta-tool}"
runs="${RUNS:-3}"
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

echo "file: $size bytes, block length $block, strong length 8, best of $runs"
head -c "$size" /dev/urandom > "$work/basis"
cp "$work/basis" "$work/new"
# Scattered edits: 64 overwrites of 1..200 bytes at random offsets, and 16
# insertions of a few bytes (which shift everything after them).
python3 - "$work/new" "$size" <<'PY'
import os, random, sys
path, size = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261215)
with open(path, 'r+b') as f:
    for _ in range(64):
        n = rng.randint(1, 200)
        f.seek(rng.randrange(0, max(1, size - n)))
        f.write(os.urandom(n))
data_len = size
with open(path, 'rb') as f:
    data = bytearray(f.read())
for _ in range(16):
    at = rng.randrange(0, len(data) + 1)
    data[at:at] = os.urandom(rng.randint(1, 9))
with open(path, 'wb') as f:
    f.write(data)
PY

# best_of NAME COMMAND...: runs the command RUNS times; sets best (its
# fastest wall time in seconds) and peak (its largest resident set in KiB,
# measured by GNU time, whose own few MiB are the floor).
best_of() {
  local name=$1; shift
  local out
  out=$(python3 - "$runs" "$work/rss" "$@" <<'PY'
import subprocess, sys, time
runs, rss_file, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best, peak = None, 0
for _ in range(runs):
    t0 = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    t = time.monotonic() - t0
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode(errors="replace"))
        sys.exit(1)
    best = t if best is None else min(best, t)
    with open(rss_file) as f:
        peak = max(peak, int(f.read().split()[-1]))
print(f"{best:.6f} {peak}")
PY
) || { echo "$name failed" >&2; exit 1; }
  best=${out% *}
  peak=${out#* }
}

declare -A T M
rd=(-f -H md4 -R rollsum -b "$block" -S 8)
best_of "rdiff signature" rdiff "${rd[@]}" signature "$work/basis" "$work/rdiff.sig"; T[rs]=$best M[rs]=$peak
best_of "our signature" "$tool" -b "$block" -S 8 signature "$work/basis" "$work/our.sig"; T[os]=$best M[os]=$peak
cmp -s "$work/rdiff.sig" "$work/our.sig" || { echo "signatures differ" >&2; exit 1; }
best_of "rdiff delta" rdiff "${rd[@]}" delta "$work/rdiff.sig" "$work/new" "$work/rdiff.delta"; T[rd]=$best M[rd]=$peak
best_of "our delta" "$tool" delta "$work/our.sig" "$work/new" "$work/our.delta"; T[od]=$best M[od]=$peak
# Each patches the other's delta, so both readers are checked too.
best_of "rdiff patch" rdiff -f patch "$work/basis" "$work/our.delta" "$work/rdiff.out"; T[rp]=$best M[rp]=$peak
best_of "our patch" "$tool" patch "$work/basis" "$work/rdiff.delta" "$work/our.out"; T[op]=$best M[op]=$peak
cmp -s "$work/rdiff.out" "$work/new" || { echo "rdiff's rebuild differs" >&2; exit 1; }
cmp -s "$work/our.out" "$work/new" || { echo "our rebuild differs" >&2; exit 1; }

printf '%-10s %12s %12s %10s %10s %8s\n' step "rdiff s" "ours s" "rdiff KiB" "ours KiB" ratio
for step in signature delta patch; do
  k=${step:0:1}
  ratio=$(awk -v r="${T[r$k]}" -v o="${T[o$k]}" 'BEGIN { printf "%.2f", r / o }')
  printf '%-10s %12.3f %12.3f %10d %10d %8.2f\n' "$step" "${T[r$k]}" "${T[o$k]}" "${M[r$k]}" "${M[o$k]}" "$ratio"
done
printf 'delta sizes: rdiff %d bytes, ours %d bytes\n' "$(stat -c %s "$work/rdiff.delta")" "$(stat -c %s "$work/our.delta")"
