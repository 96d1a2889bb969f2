#!/bin/sh
# Writes the README's pictures into doc/pictures/: one snapshot of every demo
# level (a development boot of "-map LEVEL" at the level table's probe
# frame: the car park at frame 80, the deathmatch levels at frame 220 with
# their players on a multitap, 40-01 two and 41-01 four) and of the front
# end's screens (the disc boot's title page, profile list and name
# keyboard, as the front end's chain test runs it), each halved and reduced
# to 5 bits a channel by pngshrink. The tests take the same snapshots and
# compare them with these pictures (tests/world/level_table_test.cpp,
# tests/FrontEnd/readme_pictures_test.cpp). Run from the source folder
# after building:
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
# The deathmatch levels with their controllers on a multitap, each player
# confirming its equipment page, so the split screen shows every view.
shot level-40-01 220 env BRONDELS_PADS=tests/world/data/dm_two_players.pads "$build/brondels" -map 40-01
shot level-41-01 220 env BRONDELS_PLAYERS=4 BRONDELS_PADS=tests/world/data/dm_four_players.pads "$build/brondels" -map 41-01
shot level-7-02 600 "$build/brondels" -map 7-02
# The car park's range before its guard's rounds reach the player.
shot level-8-01 80 "$build/brondels" -map 8-01
for screen in title:100 profiles:240 keyboard:280; do
    shot "frontend-${screen%%:*}" "${screen##*:}" env BRONDELS_BOOT=disc BRONDELS_FRONTEND=menu=all BRONDELS_CLOCK=2003-12-31T15:04:05 \
        BRONDELS_PADS=tests/FrontEnd/data/new_profile.pads "$build/brondels" "0       attract"
done
ls -l "$out"
