#!/usr/bin/env bash
# Runs every test program of a build whole (as a user runs ./build/test_core
# after a change): once in order, then shuffled with a few seeds. Each test
# must restore what it changes, so every run passes.
#   tests/run_shuffled.sh BUILD_DIR [SEED...]
#   tests/run_shuffled.sh BUILD_DIR --in-order    (each program once, in order)
#   tests/run_shuffled.sh BUILD_DIR --shuffled-only SEED...   (no run in order)
# Programs run side by side, as many at once as there are cores (JOBS sets
# another number); each program's own runs follow one another.
set -uo pipefail
if [[ $# -lt 1 || ! -d "$1" ]]; then
    echo "usage: $0 BUILD_DIR [SEED...] | BUILD_DIR --in-order" >&2
    exit 2
fi
build=$1
shift
in_order_only=0 shuffled_only=0
if [[ ${1:-} == --in-order ]]; then
    in_order_only=1
    shift
elif [[ ${1:-} == --shuffled-only ]]; then
    shuffled_only=1
    shift
fi
seeds=("$@")
[[ $in_order_only -eq 0 && ${#seeds[@]} -eq 0 ]] && seeds=(1 2 3)
jobs=${JOBS:-$(nproc)}
# Programs run side by side, so their game runs draw on one thread, as under
# CTest (BRONDELS_TEST_ENV in CMakeLists.txt); a count set outside is kept.
export BRONDELS_GS_THREADS=${BRONDELS_GS_THREADS:-1}
# and fail on a warning line the expected list does not hold.
export BRONDELS_WARNINGS=${BRONDELS_WARNINGS:-$(cd "$(dirname "$0")" && pwd)/expected_warnings.txt}
# Leak reports of the third-party speech libraries are suppressed (see the file).
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run_program NAME: every run of one program; prints its report lines and
# writes them to $out/NAME.report, with a line "FAILED ..." per failed run.
run_program() {
    local name=$1 run label args log
    local runs=()
    ((shuffled_only)) || runs+=("in order:")
    for seed in ${seeds[@]+"${seeds[@]}"}; do
        runs+=("seed $seed:--gtest_shuffle --gtest_random_seed=$seed --gtest_filter=-$fresh_filter")
    done
    for run in "${runs[@]}"; do
        label=${run%%:*}
        args=${run#*:}
        log=$out/$name.log
        # shellcheck disable=SC2086
        # A hang counts as a failure (five minutes a run; RUN_TIMEOUT sets
        # another number of seconds).
        if (cd "$build" && timeout "${RUN_TIMEOUT:-300}" "./$name" $args --gtest_brief=1 >"$log" 2>&1); then
            echo "ok   $name ($label)"
        else
            echo "FAIL $name ($label); its failed tests and their messages, then its last lines:"
            grep -E -A12 '(^\[  FAILED  \]|: Failure$|ERROR: [A-Za-z]+Sanitizer|runtime error:)' "$log" | head -n 200
            echo "----"
            tail -n 60 "$log"
            echo "FAILED $name ($label)" >>"$out/$name.failed"
        fi
    done >"$out/$name.report"
}

# A program of one test case gains nothing from a shuffled run: its order
# is its run in order (in CTest and the sanitizer stage). With no run in
# order asked for (--shuffled-only), such programs are named and left out.
# The whole-game programs (test_audio_sound and its peers: one level run a
# program) are these.
one_case() {
    local n
    n=$(cd "$build" && timeout 120 "./$1" --gtest_list_tests 2>/dev/null | grep -c '^  ')
    [[ $n == 1 ]]
}
# Suites whose every case runs its game in a fresh copy of the test program
# (the case execs the program with its suite's child test, Props801Boot.h,
# LevelPadsBoot.h and the like): nothing an earlier case left in the process
# reaches a later one's game, so shuffled they run as in order and are left
# out of shuffled runs (the runs in order, CTest's and the sanitizer
# stage's, keep them). They are most of the shuffled pass's time.
fresh_suites=(Blasts801Pads Effects801Pads Furniture801Pads Level105Pads Level702Pads Props4001Pads Range801Pads
    Scenery801Pads Level030 MainJobPads SplitScreenPads)
fresh_filter=$(printf '%s.*:' "${fresh_suites[@]}")
fresh_filter=${fresh_filter%:}
# The programs whose runs take longest start first, so that on few cores the
# last one to finish is not a long one started late.
longest=(test_mission test_flow test_world test_effects test_hud test_platform test_player test_backend test_ai)
programs=()
for name in "${longest[@]}"; do
    [[ -x $build/$name ]] || continue
    if ((shuffled_only)) && one_case "$name"; then continue; fi
    programs+=("$name")
done
for program in "$build"/test_*; do
    [[ -x $program && -f $program ]] || continue
    name=$(basename "$program")
    [[ " ${longest[*]} " == *" $name "* ]] && continue
    if ((shuffled_only)) && one_case "$name"; then
        echo "skip $name (one test case: shuffled, it runs as in order)"
        continue
    fi
    programs+=("$name")
done
running=0
for name in "${programs[@]}"; do
    if ((running >= jobs)); then
        wait -n
        running=$((running - 1))
    fi
    run_program "$name" &
    running=$((running + 1))
done
wait

failed=()
for name in "${programs[@]}"; do
    cat "$out/$name.report"
    if [[ -f $out/$name.failed ]]; then
        while IFS= read -r line; do failed+=("${line#FAILED }"); done <"$out/$name.failed"
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    printf 'failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
