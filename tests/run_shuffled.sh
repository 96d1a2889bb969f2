#!/usr/bin/env bash
# Runs every test program of a build whole (as a user runs ./build/test_core
# after a change): once in order, then shuffled with a few seeds. Each test
# must restore what it changes, so every run passes.
#   tests/run_shuffled.sh BUILD_DIR [SEED...]
set -uo pipefail
if [[ $# -lt 1 || ! -d "$1" ]]; then
    echo "usage: $0 BUILD_DIR [SEED...]" >&2
    exit 2
fi
build=$1
shift
seeds=("$@")
[[ ${#seeds[@]} -eq 0 ]] && seeds=(1 2 3)
failed=()
for program in "$build"/test_*; do
    [[ -x $program && -f $program ]] || continue
    name=$(basename "$program")
    runs=("in order:")
    for seed in "${seeds[@]}"; do runs+=("seed $seed:--gtest_shuffle --gtest_random_seed=$seed"); done
    for run in "${runs[@]}"; do
        label=${run%%:*}
        args=${run#*:}
        log=$(mktemp)
        # shellcheck disable=SC2086
        # A hang counts as a failure (five minutes a run).
        if (cd "$build" && timeout 300 "./$name" $args --gtest_brief=1 >"$log" 2>&1); then
            echo "ok   $name ($label)"
        else
            echo "FAIL $name ($label); its output:"
            tail -n 60 "$log"
            failed+=("$name ($label)")
        fi
        rm -f "$log"
    done
done
if [[ ${#failed[@]} -gt 0 ]]; then
    printf 'failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
