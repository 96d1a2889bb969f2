#!/usr/bin/env bash
# tools/ci/alone.sh on a tree of three files: it finds the source that only
# compiles after a neighbour's include, remembers what compiled, compiles
# nothing again while nothing changed, and compiles a file again when a
# header it reaches changes (and fails when that header lost an include).
#   tests/e2e/alone_check.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tree/tools/ci" "$work/tree/lib" "$work/alone"
cp "$source_dir/tools/ci/alone.sh" "$work/tree/tools/ci/"
cd "$work/tree"
git init -q .
cat >lib/Pair.h <<'EOF'
#pragma once
#include <utility>
using Pair = std::pair<int, int>;
EOF
cat >lib/first.cpp <<'EOF'
#include "lib/Pair.h"
Pair First() { return {1, 2}; }
EOF
# Uses std::string without <string>: compiles only after a unit that has it.
cat >lib/second.cpp <<'EOF'
#include "lib/Pair.h"
std::string Second() { return "two"; }
EOF
cat >"$work/alone/compile_commands.json" <<EOF
[
{
  "directory": "$work/alone",
  "command": "/usr/bin/c++ -I$work/tree -std=c++20 -o first.o -c $work/tree/lib/first.cpp",
  "file": "$work/tree/lib/first.cpp"
},
{
  "directory": "$work/alone",
  "command": "/usr/bin/c++ -I$work/tree -std=c++20 -o second.o -c $work/tree/lib/second.cpp",
  "file": "$work/tree/lib/second.cpp"
}
]
EOF
git add -A
fail() { echo "FAILED: $*" >&2; exit 1; }
out=$(JOBS=2 tools/ci/alone.sh update "$work/alone" 2>&1) && fail "a missing include passed: $out"
grep -q 'lib/second.cpp does not compile on its own' <<<"$out" || fail "the failing source is not named: $out"
[[ $(wc -l <tools/ci/alone.sums) == 2 ]] || fail "the two files that compiled are not remembered"
sed -i '1i #include <string>' lib/second.cpp
out=$(JOBS=2 tools/ci/alone.sh update "$work/alone" 2>&1) || fail "the mended source fails: $out"
grep -q 'alone: 1 of 3 files' <<<"$out" || fail "only the changed source should compile: $out"
out=$(JOBS=2 tools/ci/alone.sh check "$work/alone" 2>&1) || fail "$out"
grep -q 'alone: 0 of 3 files' <<<"$out" || fail "nothing changed, nothing to compile: $out"
# The header loses its include: both sources reach it, both compile again
# and fail, and so does the header alone.
sed -i '/#include <utility>/d' lib/Pair.h
out=$(JOBS=2 tools/ci/alone.sh check "$work/alone" 2>&1) && fail "a header without its include passed: $out"
grep -q 'alone: 3 of 3 files' <<<"$out" || fail "a header change must reach its sources: $out"
grep -q 'lib/Pair.h does not compile on its own' <<<"$out" || fail "the header is not named: $out"
echo "alone check: ok"
