#!/bin/sh
# Makes the GS recordings the tests replay (tests/platform/data/*.gsrec) from
# runs of our own programs, and prints the hash line of each one's last frame
# from the plain path for tests/platform/data/gs_recordings.inc.
#   tools/gsreplay/record.sh BUILD_DIR
set -e
build=${1:-build}
out=$(dirname "$0")/../../tests/platform/data
mkdir -p "$out"
run() { # name program first-frame last-frame args...
    name=$1; program=$2; first=$3; last=$4; shift 4
    BRONDELS_PACE=off BRONDELS_FRAMES=$last BRONDELS_GSDUMP="$out/$name.gsrec:$first-$last" \
        "$build/$program" "$@" >/dev/null 2>&1 || true
    hash=$("$build/tools/gsreplay" "$out/$name.gsrec" --plain | tail -n 1 | sed 's/.*vram //')
    echo "    {\"$name.gsrec\", 0x${hash}ull},"
}
# The disc boot's front end with its post-effect, a level's first frames
# with text drawn (development boot), a movie picture's upload and sprites.
run boot_postfx brondels 120 120
run map_1_01 brondels 15 16 -map 1-01
run movie reelboot 40 41
