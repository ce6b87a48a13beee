#!/usr/bin/env bash
# A local fleet for a demo: redis-server on loopback and N volteka-server processes that share
# its room directory. The first server takes FLEET_BASE_PORT (UDP) and the next port (HTTP), the
# others the pairs after it, so the game's default --server 127.0.0.1:5055 reaches the first.
# Ctrl-C (or SIGTERM) stops them all, Redis included.
#
#   scripts/fleet.sh N
#   FLEET_BASE_PORT=5055 FLEET_REDIS_PORT=6389 FLEET_DIR=/tmp/fleet FLEET_REMOTE_CONFIG=remote.json
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-3}"
if ! [[ "$count" =~ ^[1-9][0-9]?$ ]]; then
    echo "usage: scripts/fleet.sh N (1-99 servers)" >&2
    exit 2
fi
base="${FLEET_BASE_PORT:-5055}"
redis_port="${FLEET_REDIS_PORT:-6389}"
dir="${FLEET_DIR:-$(mktemp -d /tmp/volteka-fleet.XXXXXX)}"
server="${VOLTEKA_SERVER:-$here/build/release/server/volteka-server}"
mkdir -p "$dir"
if [ ! -x "$server" ]; then
    echo "no $server: build it with make server" >&2
    exit 1
fi
command -v redis-server > /dev/null || { echo "redis-server is not installed (make deps)" >&2; exit 1; }

pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
}
trap stop EXIT
trap 'exit 0' INT TERM

redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no \
    > "$dir/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    redis-cli -p "$redis_port" ping > /dev/null 2>&1 && break
    sleep 0.1
done

remote=()
if [ -n "${FLEET_REMOTE_CONFIG:-}" ]; then remote=(--remote-config "$FLEET_REMOTE_CONFIG"); fi
for i in $(seq "$count"); do
    udp=$((base + 2 * (i - 1)))
    "$server" --port "$udp" --http-port $((udp + 1)) --redis "127.0.0.1:$redis_port" \
        --server-id "server$i" "${remote[@]}" > "$dir/server$i.log" 2>&1 &
    pids+=($!)
done
for i in $(seq "$count"); do
    for _ in $(seq 100); do
        grep -q '^READY' "$dir/server$i.log" && break
        sleep 0.1
    done
    grep -q '^READY' "$dir/server$i.log" || { echo "server$i did not start:"; tail "$dir/server$i.log"; exit 1; }
done
echo "fleet of $count on redis 127.0.0.1:$redis_port; logs in $dir"
for i in $(seq "$count"); do
    udp=$((base + 2 * (i - 1)))
    echo "  server$i: udp 127.0.0.1:$udp, http http://127.0.0.1:$((udp + 1)) (GET /fleet, /metrics)"
done
echo "play: volteka --online quick --server 127.0.0.1:$base; Ctrl-C stops the fleet"
wait
