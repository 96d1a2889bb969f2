#!/usr/bin/env bash
# Runs one scene twice, drawing every pixel (BRONDELS_PIXELS=all) and
# leaving the pixel work out (read: where nothing reads the picture, or after
# the last snapshot when BRONDELS_SNAPSHOT is among the settings), and fails
# unless both print the same lines and write the same sound file and
# snapshots, byte for byte. Both runs use the same fresh memory-card folder,
# so even the heap figures that count its path agree; the two snapshot
# folders' names have the same length for the same reason (the settings hold
# the path on the heap before the first heap figures are printed).
#   tests/e2e/pixels_both_ways.sh PROGRAM WORK_DIR [NAME=VALUE...] -- [ARG...]
set -uo pipefail
if [[ $# -lt 3 ]]; then
    echo "usage: $0 PROGRAM WORK_DIR [NAME=VALUE...] -- [ARG...]" >&2
    exit 2
fi
program=$1 work=$2
shift 2
settings=()
while [[ $# -gt 0 && $1 != -- ]]; do settings+=("$1"); shift; done
[[ ${1:-} == -- ]] && shift
for pixels in all read; do
    shotdir=$work/snapshots.${pixels:0:3}
    rm -rf "$work/cards" "$shotdir"
    mkdir -p "$work/cards"
    env "${settings[@]}" BRONDELS_PIXELS=$pixels BRONDELS_CARDS="$work/cards" BRONDELS_AUDIO_OUT="$work/sound.wav" \
        BRONDELS_SNAPSHOT_DIR="$shotdir" \
        "$program" "$@" >"$work/out.$pixels" 2>"$work/err.$pixels"
    rc=$?
    if [[ $rc -ne 0 ]]; then
        echo "BRONDELS_PIXELS=$pixels: exit code $rc" >&2
        tail -n 20 "$work/err.$pixels" >&2
        exit 1
    fi
    mv "$work/sound.wav" "$work/sound.$pixels.wav"
done
lines=$(wc -l <"$work/out.all")
if ((lines < 100)); then
    echo "the scene printed $lines lines: too few to compare" >&2
    exit 1
fi
# Trace lines that print a host address differ from run to run whatever
# is drawn; every other line must match.
strip() { sed -E 's/0x[0-9a-f]{8,16}/ADDR/g' "$1"; }
if ! diff <(strip "$work/out.all") <(strip "$work/out.read") >"$work/diff.txt"; then
    echo "the two runs printed different lines:" >&2
    head -n 40 "$work/diff.txt" >&2
    exit 1
fi
if ! cmp -s "$work/sound.all.wav" "$work/sound.read.wav"; then
    echo "the two runs wrote different sound files" >&2
    exit 1
fi
shots=0
if [[ -d $work/snapshots.all || -d $work/snapshots.rea ]]; then
    if ! diff -r "$work/snapshots.all" "$work/snapshots.rea" >/dev/null 2>&1; then
        echo "the two runs wrote different snapshots" >&2
        exit 1
    fi
    shots=$(find "$work/snapshots.all" -name '*.png' | wc -l)
fi
echo "both ways: $lines lines, the sound file and $shots snapshots the same"
