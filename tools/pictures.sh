#!/bin/sh
# Writes the README's pictures into doc/pictures/: one snapshot of every demo
# level (a development boot of "-map LEVEL" at the level table's probe
# frame; the car park at frame 80; the deathmatch levels at frame 220 with
# two players) and of the front end's screens (the disc
# boot's title page, profile list and name keyboard), each halved and
# reduced to 5 bits a channel by pngshrink. Run from the source folder after building:
#
#   tools/pictures.sh [BUILD_DIR]
set -e
build=${1:-build}
out=doc/pictures
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$out"
shot() { # name frame command...
    name=$1 frame=$2
    shift 2
    mkdir -p "$scratch/$name" "$scratch/$name.cards"
    env BRONDELS_PACE=off BRONDELS_CARDS="$scratch/$name.cards" BRONDELS_FRAMES=$((frame + 1)) \
        BRONDELS_SNAPSHOT="$frame" BRONDELS_SNAPSHOT_DIR="$scratch/$name" "$@" > /dev/null 2>&1
    "$build/tools/pngshrink" "$scratch/$name/frame-$(printf %06d "$frame").png" "$out/$name.png"
}
for level in 0-30 1-01 1-02 1-03 1-04 1-05 1-06 1-07 2-01 3-01 9-01 30-01; do
    shot "level-$level" 200 "$build/brondels" -map "$level"
done
# The deathmatch levels with two controllers on a multitap, each player
# confirming its equipment page, so the split screen shows both views.
printf 'tap 0 on\nplug 0 dualshock2\nplug 1 dualshock2\nnext 120\npress 0 cross\npress 1 cross\nnext 2\nrelease 0 all\nrelease 1 all\n' > "$scratch/two.pads"
for level in 40-01 41-01; do
    shot "level-$level" 220 env BRONDELS_PADS="$scratch/two.pads" "$build/brondels" -map "$level"
done
shot level-7-02 600 "$build/brondels" -map 7-02
# The car park's range before its guard's rounds reach the player.
shot level-8-01 80 "$build/brondels" -map 8-01
for screen in title:100 profiles:240 keyboard:280; do
    shot "frontend-${screen%%:*}" "${screen##*:}" env BRONDELS_BOOT=disc BRONDELS_FRONTEND=menu=all BRONDELS_CLOCK=2003-12-31T15:04:05 \
        BRONDELS_PADS=tests/FrontEnd/data/new_profile.pads "$build/brondels" "0       attract"
done
ls -l "$out"
