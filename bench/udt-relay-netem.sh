#!/usr/bin/env bash
# Runs bench/udt-relay_bench inside a network namespace of its own whose
# loopback delays every packet 10 ms (20 ms round trip) and drops 1%.
# Needs root (ip netns, tc). Usage: bench/udt-relay-netem.sh [BUILD_DIR] [benchmark flags...]
set -euo pipefail
build=${1:-build}
shift || true
ns="lp84-netem-$$"
ip netns add "$ns"
trap 'ip netns del "$ns"' EXIT
ip -n "$ns" link set lo up
tc -n "$ns" qdisc add dev lo root netem delay 10ms loss 1%
ip netns exec "$ns" "$build/bench/udt-relay_bench" "$@"
