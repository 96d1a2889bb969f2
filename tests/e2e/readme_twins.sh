#!/usr/bin/env bash
# tests/readme_commands.sh's twin lookup: a README command that is exactly an
# end-to-end test's run (fresh cards, the same settings in another order, a
# path under tests/) is that test's; a command that differs in one setting,
# runs more than the program or expects the program to fail is not.
#   tests/e2e/readme_twins.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work/build"
cat >"$work/README.md" <<'EOF'
A twin:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=300 BRONDELS_PADS=tests/x.pads ./build/brondels -map 1-03

One frame more:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=301 BRONDELS_PADS=tests/x.pads ./build/brondels -map 1-03

A second command after it:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=300 BRONDELS_PADS=tests/x.pads ./build/brondels -map 1-03
    ./build/tools/mkcard /tmp/x

The failing run's twin would exit with 1:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_FRAMES=5 ./build/brondels -map 9-99
EOF
cards=$work/build/testtmp/cards
cat >"$work/build/CTestTestfile.cmake" <<EOF
add_test([=[scene_on_103]=] "/usr/bin/cmake" "-DPROGRAM=$work/build/brondels" "-DARGS=-map;1-03" "-DENV=BRONDELS_FRAMES=300;BRONDELS_PADS=$work/tests/x.pads;BRONDELS_PACE=off;BRONDELS_CARDS=$cards;BRONDELS_SNAPSHOT_DIR=$work/build/testtmp/shots" "-DFRESH=$cards" "-DEXPECT=a" "-P" "$source_dir/cmake/RunAndCheck.cmake")
add_test([=[unknown_level_fails]=] "/usr/bin/cmake" "-DPROGRAM=$work/build/brondels" "-DARGS=-map;9-99" "-DENV=BRONDELS_FRAMES=5;BRONDELS_CARDS=$cards" "-DFRESH=$cards" "-DEXIT_CODE=1" "-P" "$source_dir/cmake/RunAndCheck.cmake")
EOF
fail() { echo "FAILED: $*" >&2; exit 1; }
twin() { bash "$source_dir/tests/readme_commands.sh" "$work/README.md" "$work/build" twin "$1"; }
[[ $(bash "$source_dir/tests/readme_commands.sh" "$work/README.md" "$work/build" count) == 4 ]] || fail "four groups expected"
[[ $(twin 1) == scene_on_103 ]] || fail "group 1 is scene_on_103's run"
[[ -z $(twin 2) ]] || fail "group 2 runs one frame more"
[[ -z $(twin 3) ]] || fail "group 3 runs a second command"
[[ -z $(twin 4) ]] || fail "group 4 must exit with 0, its test expects 1"
out=$(bash "$source_dir/tests/readme_commands.sh" "$work/README.md" "$work/build" run 1)
grep -q 'the same run as the test scene_on_103' <<<"$out" || fail "run 1 should name its test: $out"
echo "README twins: ok"
