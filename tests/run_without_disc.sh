#!/usr/bin/env bash
# Runs test programs whole as they run where the demo disc was not built:
# BRONDELS_DISC and BRONDELS_HOST name empty folders. Every test that needs
# the disc must skip with the reason, and each program must run to its end
# and pass.
#   tests/run_without_disc.sh PROGRAM...
set -uo pipefail
if [[ $# -lt 1 ]]; then
    echo "usage: $0 PROGRAM..." >&2
    exit 2
fi
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
mkdir -p "$empty/disc" "$empty/host"
status=0
for program in "$@"; do
    log="$empty/$(basename "$program").log"
    BRONDELS_DISC="$empty/disc" BRONDELS_HOST="$empty/host" "$program" --gtest_brief=1 >"$log" 2>&1
    rc=$?
    if [[ $rc -ne 0 ]] || ! grep -q '^\[  PASSED  \]' "$log"; then
        echo "$(basename "$program"): exit $rc without the demo disc" >&2
        grep -E '^\[  FAILED  \]|^\[ RUN' "$log" | tail -20 >&2
        tail -5 "$log" >&2
        status=1
    fi
done
exit $status
