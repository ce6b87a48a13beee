#!/usr/bin/env bash
# The shop session in a window, end to end: two bot matches earn 60 gems, the scripted session
# spends them in the shop and plays a match in the bought skin. Usage: GAME WORKDIR (under Xvfb,
# or with SDL_VIDEODRIVER=offscreen).
set -euo pipefail
game="$(realpath "$1")"
work="$(realpath -m "$2")"
script="$(cd "$(dirname "$0")" && pwd)/shop-session.txt"
rm -rf "$work"
mkdir -p "$work/shots"
"$game" --headless --bot --matches 2 --ads accept --mute --data-dir "$work/data" \
    > "$work/seed.log" 2>&1
grep -q '^RESULT {"ok":true,.*"money":60' "$work/seed.log"
(cd "$work/shots" && "$game" --input-script "$script" --data-dir "$work/data" --mute \
    --events "$work/events.jsonl" > "$work/shop.log" 2>&1)
tail -1 "$work/shop.log"
grep -q '^RESULT {"ok":true,.*"money":30' "$work/shop.log"
grep -q 'Shop: unlocked buggy-lime' "$work/shop.log"
grep -q 'Shop: not enough money for pickup-red' "$work/shop.log"
# The match after the shop: the local car is the buggy to the end.
grep '"local": *true' "$work/events.jsonl" | grep '"model"' | tail -1 | grep -q '"model": *"Buggy"'
# Eight screenshots, each of its own moment.
[ "$(md5sum "$work"/shots/*.png | cut -d' ' -f1 | sort -u | wc -l)" -eq 8 ]
"$game" --list-skins --data-dir "$work/data" | grep -q '^buggy-lime .*owned, selected'
