#!/usr/bin/env bash
# tests/readme_commands.sh's twin lookup: a README command that is an
# end-to-end test's run (fresh cards, the same settings in another order, a
# path under tests/; the test may print more trace channels, write more
# snapshots and its sound output) is that test's; a command that differs in
# a setting that decides what the game does, asks for a trace channel or a
# snapshot the test leaves out, runs more than the program or expects the
# program to fail is not.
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

A fresh folder named first, the command's cards alone:

    T=$(mktemp -d)
    BRONDELS_CARDS=$T BRONDELS_PACE=off BRONDELS_FRAMES=300 \
      BRONDELS_PADS=tests/x.pads ./build/brondels -map 1-03

The same folder read for more than the cards:

    T=$(mktemp -d)
    BRONDELS_CARDS=$T BRONDELS_PACE=off BRONDELS_FRAMES=300 BRONDELS_PADS=$T/x.pads ./build/brondels -map 1-03

A fresh folder, then two commands:

    T=$(mktemp -d)
    BRONDELS_CARDS=$T BRONDELS_PACE=off BRONDELS_FRAMES=300 BRONDELS_PADS=tests/x.pads ./build/brondels -map 1-03
    BRONDELS_CARDS=$T BRONDELS_PACE=off BRONDELS_FRAMES=300 BRONDELS_PADS=tests/x.pads ./build/brondels -map 1-03

Fewer trace channels and snapshots than the test, its sound log on the screen:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=250 BRONDELS_TRACE=ai BRONDELS_SNAPSHOT=200 BRONDELS_SOUNDLOG=- ./build/brondels -map 1-04

A trace channel the test does not print:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=250 BRONDELS_TRACE=ai,hud ./build/brondels -map 1-04

A snapshot the test does not write:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=250 BRONDELS_SNAPSHOT=150 ./build/brondels -map 1-04

Its sound output, which the test does not write:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=250 BRONDELS_AUDIO_OUT=a.wav ./build/brondels -map 1-04

A setting of the game's that the test leaves out:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=250 BRONDELS_PLAYERS=2 ./build/brondels -map 1-04

A loop run twice by its test, its sound log in the fresh folder:

    T=$(mktemp -d)
    BRONDELS_CARDS=$T BRONDELS_PACE=off BRONDELS_FRAMES=700 BRONDELS_SOUNDLOG=$T/sound.log BRONDELS_TRACE=flow ./build/reelboot

The loop a frame longer:

    T=$(mktemp -d)
    BRONDELS_CARDS=$T BRONDELS_PACE=off BRONDELS_FRAMES=701 BRONDELS_SOUNDLOG=$T/sound.log BRONDELS_TRACE=flow ./build/reelboot

A scene test's boot, its effects dump on the screen:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=810 BRONDELS_TRACE=effects BRONDELS_FXDUMP=- BRONDELS_SNAPSHOT=150 ./build/brondels -map 0-30

A scene whose test the build does not have:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=200 ./build/brondels -map 0-30

Two commands, each a test's run:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=300 BRONDELS_PADS=tests/x.pads ./build/brondels -map 1-03
    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=810 BRONDELS_TRACE=effects BRONDELS_FXDUMP=- ./build/brondels -map 0-30

Two commands, the second no test's run:

    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=300 BRONDELS_PADS=tests/x.pads ./build/brondels -map 1-03
    BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=811 BRONDELS_TRACE=effects BRONDELS_FXDUMP=- ./build/brondels -map 0-30
EOF
# Scene tests' boots (the second test is not in the build).
mkdir -p "$work/tests/e2e"
cat >"$work/tests/e2e/scene_runs.txt" <<'EOF'
# a comment
Scene030.Editor BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=810 BRONDELS_TRACE=effects,world BRONDELS_FXDUMP=dump.txt BRONDELS_SNAPSHOT=150,520 ./build/brondels -map 0-30
Scene030.NotBuilt BRONDELS_CARDS=$(mktemp -d) BRONDELS_PACE=off BRONDELS_FRAMES=200 ./build/brondels -map 0-30
EOF
cat >"$work/build/test_scenes[1]_tests.cmake" <<'EOF'
add_test([=[Scene030.Editor]=]  /x/test_scenes [==[--gtest_filter=Scene030.Editor]==] --gtest_also_run_disabled_tests)
EOF
cards=$work/build/testtmp/cards
cat >"$work/build/CTestTestfile.cmake" <<EOF
add_test([=[scene_on_103]=] "/usr/bin/cmake" "-DPROGRAM=$work/build/brondels" "-DARGS=-map;1-03" "-DENV=BRONDELS_FRAMES=300;BRONDELS_PADS=$work/tests/x.pads;BRONDELS_PACE=off;BRONDELS_CARDS=$cards;BRONDELS_SNAPSHOT_DIR=$work/build/testtmp/shots" "-DFRESH=$cards" "-DEXPECT=a" "-P" "$source_dir/cmake/RunAndCheck.cmake")
add_test([=[traced_scene_on_104]=] "/usr/bin/cmake" "-DPROGRAM=$work/build/brondels" "-DARGS=-map;1-04" "-DENV=BRONDELS_FRAMES=250;BRONDELS_PACE=off;BRONDELS_TRACE=player,ai;BRONDELS_SNAPSHOT=100,200;BRONDELS_CARDS=$cards;BRONDELS_SNAPSHOT_DIR=$work/build/testtmp/shots" "-DFRESH=$cards" "-DEXPECT=a" "-P" "$source_dir/cmake/RunAndCheck.cmake")
add_test([=[loop_twice]=] "/usr/bin/cmake" "-DPROGRAM=$work/build/reelboot" "-DENV=BRONDELS_PACE=off;BRONDELS_FRAMES=700;BRONDELS_TRACE=flow,text" "-DDIR=$work/build/testtmp/loop" "-DSNAPSHOT=100,200" "-DGOLDEN=$work/golden.txt" "-P" "$source_dir/cmake/RunLoopTwice.cmake")
add_test([=[unknown_level_fails]=] "/usr/bin/cmake" "-DPROGRAM=$work/build/brondels" "-DARGS=-map;9-99" "-DENV=BRONDELS_FRAMES=5;BRONDELS_CARDS=$cards" "-DFRESH=$cards" "-DEXIT_CODE=1" "-P" "$source_dir/cmake/RunAndCheck.cmake")
EOF
fail() { echo "FAILED: $*" >&2; exit 1; }
twin() { bash "$source_dir/tests/readme_commands.sh" "$work/README.md" "$work/build" twin "$1"; }
[[ $(bash "$source_dir/tests/readme_commands.sh" "$work/README.md" "$work/build" count) == 18 ]] || fail "eighteen groups expected"
[[ $(twin 1) == scene_on_103 ]] || fail "group 1 is scene_on_103's run"
[[ -z $(twin 2) ]] || fail "group 2 runs one frame more"
[[ -z $(twin 3) ]] || fail "group 3 runs a second command"
[[ -z $(twin 4) ]] || fail "group 4 must exit with 0, its test expects 1"
[[ $(twin 5) == scene_on_103 ]] || fail "group 5 is scene_on_103's run (its fresh folder named first)"
[[ -z $(twin 6) ]] || fail "group 6 reads its pad script from the folder"
[[ -z $(twin 7) ]] || fail "group 7 runs two commands over one folder"
[[ $(twin 8) == traced_scene_on_104 ]] || fail "group 8 is traced_scene_on_104's run, which prints and writes more"
[[ -z $(twin 9) ]] || fail "group 9 prints a channel the test leaves out"
[[ -z $(twin 10) ]] || fail "group 10 writes a snapshot the test leaves out"
[[ -z $(twin 11) ]] || fail "group 11 writes a sound output the test leaves out"
[[ -z $(twin 12) ]] || fail "group 12 plays with two players"
[[ $(twin 13) == loop_twice ]] || fail "group 13 is loop_twice's run"
[[ -z $(twin 14) ]] || fail "group 14 runs a frame longer than loop_twice"
[[ $(twin 15) == Scene030.Editor ]] || fail "group 15 is the scene test Scene030.Editor's boot"
[[ -z $(twin 16) ]] || fail "group 16's scene test is not in the build"
[[ $(twin 17) == "scene_on_103, Scene030.Editor" ]] || fail "group 17 is two tests' runs: $(twin 17)"
[[ -z $(twin 18) ]] || fail "group 18's second command is no test's run"
out=$(bash "$source_dir/tests/readme_commands.sh" "$work/README.md" "$work/build" run 1)
grep -q 'the same run as the test scene_on_103' <<<"$out" || fail "run 1 should name its test: $out"
echo "README twins: ok"
