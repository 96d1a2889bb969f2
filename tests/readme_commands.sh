#!/usr/bin/env bash
# Runs the README's commands as a user types them, from a folder laid out as
# the source tree: `build` there is the build folder, `tests` the sources'
# tests. Each indented block of the README that runs one of the build's
# programs is one command group, run in one shell that stops at the first
# failure; every program must exit with 0.
#   tests/readme_commands.sh README BUILD_DIR count   (the number of groups)
#   tests/readme_commands.sh README BUILD_DIR show N  (group N's text)
#   tests/readme_commands.sh README BUILD_DIR run N   (runs group N)
#   tests/readme_commands.sh README BUILD_DIR twin N  (the test whose run
#                                                     group N is, if any)
# A group that is exactly the run of one of the build's end-to-end tests
# (cmake/RunAndCheck.cmake: the same program, arguments and settings, fresh
# cards where the README makes a fresh folder; only where snapshots and logs
# are written differs) is not run again: that test runs it, and checks its
# exit code and much more. `run` then says which test it is.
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

# The test of the build (CTestTestfile.cmake) that runs exactly group N's
# one command, printed as its name; nothing when there is none.
twin_of() {
    local text line prog key
    text=$(groups | sed -n "${1}p")
    # One command on one line (continuations joined), no shell beyond a fresh
    # card folder: anything else is run as written.
    line=${text//\\$'\t'/ }
    [[ $line == *$'\t'* || $line =~ [\;\|\&\`\<\>] ]] && return 0
    line=${line//'$(mktemp -d)'/@FRESH@}
    [[ $line == *'$'* ]] && return 0
    local -a words env=() args=()
    eval "words=($line)" 2>/dev/null || return 0
    local w i=0
    for w in "${words[@]}"; do
        if ((${#args[@]} == 0)) && [[ -z ${prog-} && $w =~ ^[A-Z_][A-Z0-9_]*= ]]; then
            env+=("$w")
        elif [[ -z ${prog-} ]]; then
            [[ $w == ./build/brondels || $w == ./build/reelboot ]] || return 0
            prog=${w#./build/}
        else
            args+=("$w")
        fi
    done
    [[ -n ${prog-} ]] || return 0
    key="$prog|$(printf '%s\n' "${args[@]}" | paste -sd ';')|"
    key+=$(printf '%s\n' "${env[@]}" | grep -v '^BRONDELS_PIXELS=' | sed "s#=tests/#=$source_dir/tests/#" | sort | paste -sd ';')
    # The build's tests run through RunAndCheck: program, arguments, settings,
    # a folder emptied first (FRESH) and an exit code other than 0 (none here).
    awk -v want="$key" -v bld="$(cd "$build" && pwd)" '
        /^add_test\(/ && /-DPROGRAM=/ && /RunAndCheck\.cmake/ {
            name = $0; sub(/^add_test\(\[=\[/, "", name); sub(/\]=\].*/, "", name)
            prog = ""; args = ""; envs = ""; fresh = ""; code = ""
            n = split($0, f, "\" \"")
            for (i = 1; i <= n; i++) {
                v = f[i]; gsub(/^"|"\)?$/, "", v)
                if (v ~ /^-DPROGRAM=/) { prog = substr(v, 11); sub(/.*\//, "", prog) }
                else if (v ~ /^-DARGS=/) args = substr(v, 8)
                else if (v ~ /^-DENV=/) envs = substr(v, 7)
                else if (v ~ /^-DFRESH=/) fresh = substr(v, 9)
                else if (v ~ /^-DEXIT_CODE=/) code = substr(v, 13)
            }
            if (code != "" && code != "0") next
            m = split(envs, e, ";"); k = 0
            for (i = 1; i <= m; i++) {
                if (e[i] ~ /^BRONDELS_(SNAPSHOT_DIR|PIXELS)=/) continue
                if (fresh != "" && e[i] == "BRONDELS_CARDS=" fresh) e[i] = "BRONDELS_CARDS=@FRESH@"
                s[++k] = e[i]
            }
            for (i = 2; i <= k; i++) { v = s[i]; j = i - 1
                while (j >= 1 && s[j] > v) { s[j + 1] = s[j]; j-- }
                s[j + 1] = v }
            sorted = ""
            for (i = 1; i <= k; i++) sorted = sorted (i > 1 ? ";" : "") s[i]
            if (prog "|" args "|" sorted == want) { print name; exit }
        }' "$build/CTestTestfile.cmake"
}

case $what in
twin)
    twin_of "$index"
    ;;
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
    twin=$(twin_of "$index")
    if [[ -n $twin ]]; then
        echo "$text"
        echo "the same run as the test $twin, which runs and checks it"
        exit 0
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
