#!/usr/bin/env bash
# Runs the README's commands as a user types them, from a folder laid out as
# the source tree: `build` there is the build folder, `tests` the sources'
# tests. Each indented block of the README that runs one of the build's
# programs is one command group, run in one shell that stops at the first
# failure; every program must exit with 0.
#   tests/readme_commands.sh README BUILD_DIR count   (the number of groups)
#   tests/readme_commands.sh README BUILD_DIR show N  (group N's text)
#   tests/readme_commands.sh README BUILD_DIR run N   (runs group N)
# Blocks that install packages, configure the build, open a window or listen
# to a microphone (they run until the window is closed) are not groups.
set -uo pipefail
if [[ $# -lt 3 ]]; then
    echo "usage: $0 README BUILD_DIR count|show N|run N" >&2
    exit 2
fi
readme=$1 build=$2 what=$3 index=${4:-0}
source_dir=$(cd "$(dirname "$readme")" && pwd)

# The groups, one per line, lines of a group joined by a tab.
groups() {
    awk '
        function flush() {
            if (block != "" && block ~ /\.\/build\/(brondels|reelboot|tools\/)/ &&
                block !~ /apt-get|cmake -S|BRONDELS_WINDOW=|BRONDELS_MIC=sdl/)
                print block
            block = ""
        }
        /^    [^ ]/ || /^      / { line = substr($0, 5); block = block == "" ? line : block "\t" line; next }
        { flush() }
        END { flush() }
    ' "$readme"
}

case $what in
count)
    groups | wc -l
    ;;
show)
    groups | sed -n "${index}p" | tr '\t' '\n'
    ;;
run)
    text=$(groups | sed -n "${index}p" | tr '\t' '\n')
    if [[ -z $text ]]; then
        echo "no command group $index in $readme" >&2
        exit 2
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # A build folder of links to the real one, with its own voice folder:
    # a command that writes there leaves the tests' recordings alone.
    mkdir "$work/build"
    for entry in "$build"/*; do
        [[ $(basename "$entry") == voice ]] && continue
        ln -s "$(cd "$(dirname "$entry")" && pwd)/$(basename "$entry")" "$work/build/"
    done
    mkdir "$work/build/voice"
    ln -s "$source_dir/tests" "$work/tests"
    echo "$text"
    cd "$work" || exit 2
    # Cards and configuration stay inside the run's folder.
    export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
    unset BRONDELS_WINDOW BRONDELS_MIC
    # Runs whose picture nothing reads leave out the drawing's pixel work;
    # what they print is the same (see BRONDELS_PIXELS in the README).
    export BRONDELS_PIXELS=read
    bash -e -o pipefail -c "$text" >"$work/out.txt" 2>&1
    rc=$?
    tail -n 40 "$work/out.txt"
    if [[ $rc -ne 0 ]]; then
        echo "command group $index exited with $rc" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 README BUILD_DIR count|show N|run N" >&2
    exit 2
    ;;
esac
