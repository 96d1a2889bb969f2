#!/usr/bin/env bash
# Runs every fuzz target of a BRONDELS_FUZZ build for a few seconds each,
# starting from the corpus its seed writer makes.
#   tests/fuzz/run.sh <build folder> [seconds per target, default 5] [target name ...]
# Targets run side by side, as many at once as there are cores (JOBS sets
# another number): each is one process of one thread, so the stage's wall
# time divides by the cores while each target keeps its seconds.
set -euo pipefail
build=$(cd "${1:?usage: run.sh <build folder> [seconds] [targets...]}" && pwd)
secs=${2:-5}
shift $(( $# >= 2 ? 2 : 1 ))
dir="$build/fuzz"
work="$build/fuzz-work"
jobs=${JOBS:-$(nproc)}
mkdir -p "$work"
if (( $# )); then targets=("$@"); else
  targets=()
  for f in "$dir"/fuzz_*; do
    n=$(basename "$f")
    [[ -x "$f" && "$n" != *_seeds ]] && targets+=("$n")
  done
fi
(( ${#targets[@]} )) || { echo "no fuzz targets in $dir" >&2; exit 1; }

# run_target NAME: writes its corpus, fuzzes it; $work/NAME/failed marks a failure.
run_target() {
  local t=$1 corpus="$work/$1/corpus"
  rm -rf "${work:?}/$t" && mkdir -p "$corpus"
  if ! "$dir/${t}_seeds" "$corpus" >"$work/$t/seeds.log" 2>&1; then
    echo "failed: its seed writer" >"$work/$t/failed"
    cp "$work/$t/seeds.log" "$work/$t/log"
    return
  fi
  # A fixed seed: a run explores the same inputs each time (CI stays repeatable).
  if ! (cd "$work/$t" && "$dir/$t" -seed=1 -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$corpus" >"$work/$t/log" 2>&1); then
    echo "failed" >"$work/$t/failed"
  fi
}

running=0
for t in "${targets[@]}"; do
  if (( running >= jobs )); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

status=0
for t in "${targets[@]}"; do
  echo "== $t (${secs}s)"
  if [[ -f $work/$t/failed ]]; then
    echo "$t $(cat "$work/$t/failed"); its log:" >&2
    tail -n 60 "$work/$t/log" >&2
    status=1
  fi
done
exit $status
