#!/usr/bin/env bash
# Runs every fuzz target of a BRONDELS_FUZZ build for a few seconds each,
# starting from the corpus its seed writer makes.
#   tests/fuzz/run.sh <build folder> [seconds per target, default 5] [target name ...]
set -euo pipefail
build=$(cd "${1:?usage: run.sh <build folder> [seconds] [targets...]}" && pwd)
secs=${2:-5}
shift $(( $# >= 2 ? 2 : 1 ))
dir="$build/fuzz"
work="$build/fuzz-work"
mkdir -p "$work"
if (( $# )); then targets=("$@"); else
  targets=()
  for f in "$dir"/fuzz_*; do
    n=$(basename "$f")
    [[ -x "$f" && "$n" != *_seeds ]] && targets+=("$n")
  done
fi
(( ${#targets[@]} )) || { echo "no fuzz targets in $dir" >&2; exit 1; }
status=0
for t in "${targets[@]}"; do
  corpus="$work/$t/corpus"
  rm -rf "$work/$t" && mkdir -p "$corpus"
  "$dir/${t}_seeds" "$corpus" >/dev/null
  echo "== $t (${secs}s)"
  # A fixed seed: a run explores the same inputs each time (CI stays repeatable).
  if ! (cd "$work/$t" && "$dir/$t" -seed=1 -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$corpus" >"$work/$t/log" 2>&1); then
    echo "$t FAILED; its log:" >&2
    tail -n 60 "$work/$t/log" >&2
    status=1
  fi
done
exit $status
