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
# A group that is the run of one of the build's end-to-end tests
# (cmake/RunAndCheck.cmake: the same program, arguments and settings of what
# the game does, fresh cards where the README makes a fresh folder, on the
# command's line or as T=$(mktemp -d) before it used as its cards (and the
# folder of its sound log or output) alone; cmake/RunLoopTwice.cmake's runs
# too; the
# test may print more trace channels, write more snapshots, its sound
# output and its effects dump, and where it writes them differs) is not run
# again: that test runs the same game, and checks its exit code and much
# more. `run` then says which test it is. A scene test of a test program
# that boots the game in a copy of itself counts as well when
# tests/e2e/scene_runs.txt holds its run as a command (the test checks, as
# it boots, that its arguments and settings are that command's), and a group
# of several commands, each a test's run, is those tests'.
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

# The scene tests' runs (tests/e2e/scene_runs.txt: a test's name, then its
# run as a README command), as CTestTestfile.cmake lines of their own kind
# for twin_of_command; only tests the build has.
# Read once (scene_run_lines).
scene_runs_read=0 scene_run_lines=
scene_runs() {
    if ((!scene_runs_read)); then
        scene_runs_read=1
        local table=$source_dir/tests/e2e/scene_runs.txt name command parsed_prog parsed_args parsed_env
        [[ -f $table ]] || return 0
        while read -r name command; do
            [[ -z $name || $name == \#* ]] && continue
            grep -qsF "add_test([=[$name]=]" "$build"/*_tests.cmake || continue
            parse_command "$command" || continue
            scene_run_lines+=$(printf 'add_test([=[%s]=] "scene" "-DPROGRAM=%s" "-DARGS=%s" "-DENV=%s" "-DSCENE=1")' \
                "$name" "$parsed_prog" "$parsed_args" "$parsed_env")$'\n'
        done <"$table"
    fi
    printf '%s' "$scene_run_lines"
}

# Splits one command (settings, ./build/PROGRAM, arguments; $(mktemp -d) as
# a fresh folder, paths under tests/ taken from the sources) into
# parsed_prog, parsed_args and parsed_env (;-joined); fails on anything else.
parse_command() {
    local line=$1
    line=${line//'$(mktemp -d)'/@FRESH@}
    [[ $line == *'$'* || $line =~ [\;\|\&\`\<\>] ]] && return 1
    local -a words env=() args=()
    local w prog=
    eval "words=($line)" 2>/dev/null || return 1
    for w in "${words[@]}"; do
        if ((${#args[@]} == 0)) && [[ -z $prog && $w =~ ^[A-Z_][A-Z0-9_]*= ]]; then
            env+=("$w")
        elif [[ -z $prog ]]; then
            [[ $w == ./build/brondels || $w == ./build/reelboot ]] || return 1
            prog=${w#./build/}
        else
            args+=("$w")
        fi
    done
    [[ -n $prog ]] || return 1
    parsed_prog=$prog
    local kept=()
    for w in "${env[@]}"; do
        [[ $w == BRONDELS_PIXELS=* ]] || kept+=("${w/=tests\//=$source_dir/tests/}")
    done
    local IFS=';'
    parsed_args="${args[*]}"
    parsed_env="${kept[*]}"
}

# The test of the build (CTestTestfile.cmake, or a scene test's run) that
# runs exactly group N's command, printed as its name; for a group of
# several commands, each one's test, joined by ", "; nothing when a command
# has none.
twin_of() {
    local text line piece name names=
    text=$(groups | sed -n "${1}p")
    scene_runs >/dev/null
    # Commands on one line each (continuations joined), no shell beyond a
    # fresh card folder: anything else is run as written.
    line=${text//\\$'\t'/ }
    if [[ $line == *$'\t'* && ! $line =~ ^[A-Za-z_][A-Za-z0-9_]*=\$\(mktemp\ -d\)$'\t' ]]; then
        while IFS= read -r piece; do
            name=$(twin_of_command "$piece")
            [[ -n $name ]] || return 0
            [[ ", $names, " == *", $name, "* ]] || names+=${names:+, }$name
        done < <(tr '\t' '\n' <<<"$line")
        echo "$names"
        return 0
    fi
    twin_of_command "$line"
}

# The test that runs exactly the one command LINE (tabs join a fresh folder
# named first to its command).
twin_of_command() {
    local line=$1 prog key
    # A fresh folder named first (T=$(mktemp -d)) and given to the one
    # command as its card folder only is the command's fresh card folder.
    local var re='^([A-Za-z_][A-Za-z0-9_]*)=\$\(mktemp -d\)'$'\t''(.*)$'
    if [[ $line =~ $re ]]; then
        var=${BASH_REMATCH[1]}
        line=${BASH_REMATCH[2]}
        [[ " $line " == *" BRONDELS_CARDS=\$$var "* ]] || return 0
        line=" $line "
        line=${line/" BRONDELS_CARDS=\$$var "/" BRONDELS_CARDS=\$(mktemp -d) "}
        # The folder may also take what the run writes: its sound log or
        # sound output.
        line=${line//" BRONDELS_SOUNDLOG=\$$var/"/" BRONDELS_SOUNDLOG=@OUT@/"}
        line=${line//" BRONDELS_AUDIO_OUT=\$$var/"/" BRONDELS_AUDIO_OUT=@OUT@/"}
        line=${line# }
        line=${line% }
    fi
    [[ $line == *$'\t'* ]] && return 0
    local parsed_prog parsed_args parsed_env
    parse_command "$line" || return 0
    prog=$parsed_prog
    local wantargs=$parsed_args wantenv=$parsed_env
    scene_runs >/dev/null
    # The build's tests run through RunAndCheck: program, arguments, settings,
    # a folder emptied first (FRESH) and an exit code other than 0 (none here).
    # The settings that decide what the game does are the same on both sides;
    # those that only say what a run writes may ask for more in the test: it
    # prints every trace channel the command names and more, writes every
    # snapshot it writes and more, writes its sound output and its effects
    # dump when it does, and (as every RunAndCheck run) a sound log. Where
    # snapshots, dumps and logs are written, and BRONDELS_PIXELS, may differ.
    awk -v prog_want="$prog" -v args_want="$wantargs" -v env_want="$wantenv" '
        function setof(list, out,    n, i, a) {
            split("", out); n = split(list, a, ",")
            for (i = 1; i <= n; i++) if (a[i] != "") out[a[i]] = 1
        }
        function within(small, big,    x, A, B) {
            setof(small, A); setof(big, B)
            for (x in A) if (!(x in B)) return 0
            return 1
        }
        BEGIN {
            m = split(env_want, e, ";")
            for (i = 1; i <= m; i++) {
                p = index(e[i], "="); if (p == 0) continue
                W[substr(e[i], 1, p - 1)] = substr(e[i], p + 1)
            }
        }
        /^add_test\(/ && /-DPROGRAM=/ && /(RunAndCheck|RunLoopTwice)\.cmake|"-DSCENE=1"/ {
            name = $0; sub(/^add_test\(\[=\[/, "", name); sub(/\]=\].*/, "", name)
            prog = ""; args = ""; envs = ""; fresh = ""; code = ""; shots = ""
            n = split($0, f, "\" \"")
            for (i = 1; i <= n; i++) {
                v = f[i]; gsub(/^"|"\)?$/, "", v)
                if (v ~ /^-DPROGRAM=/) { prog = substr(v, 11); sub(/.*\//, "", prog) }
                else if (v ~ /^-DARGS=/) args = substr(v, 8)
                else if (v ~ /^-DENV=/) envs = substr(v, 7)
                else if (v ~ /^-DFRESH=/) fresh = substr(v, 9)
                else if (v ~ /^-DEXIT_CODE=/) code = substr(v, 13)
                else if (v ~ /^-DSNAPSHOT=/) shots = substr(v, 12)
            }
            if (code != "" && code != "0") next
            # cmake/RunLoopTwice.cmake runs the program twice, each run over
            # fresh cards, with the snapshots, a sound log and the sound output.
            if ($0 ~ /RunLoopTwice\.cmake/) {
                envs = envs ";BRONDELS_CARDS=@FRESH@;BRONDELS_SNAPSHOT=" shots ";BRONDELS_AUDIO_OUT=x"
            }
            if (prog != prog_want || args != args_want) next
            split("", T)
            m = split(envs, e, ";")
            for (i = 1; i <= m; i++) {
                if (e[i] ~ /^BRONDELS_(SNAPSHOT_DIR|PIXELS)=/) continue
                if (fresh != "" && e[i] == "BRONDELS_CARDS=" fresh) e[i] = "BRONDELS_CARDS=@FRESH@"
                p = index(e[i], "="); if (p == 0) continue
                T[substr(e[i], 1, p - 1)] = substr(e[i], p + 1)
            }
            ok = 1
            for (k in W) {
                if (k == "BRONDELS_TRACE") { if (!within(W[k], T[k])) ok = 0 }
                else if (k == "BRONDELS_SNAPSHOT") { if (!within(W[k], T[k])) ok = 0 }
                else if (k == "BRONDELS_SOUNDLOG") { }
                else if (k ~ /^BRONDELS_(AUDIO_OUT|FXDUMP)$/) { if (!(k in T)) ok = 0 }
                else if (!(k in T) || T[k] != W[k]) ok = 0
            }
            for (k in T) {
                if (k ~ /^BRONDELS_(TRACE|SNAPSHOT|SOUNDLOG|AUDIO_OUT|FXDUMP)$/) continue
                if (!(k in W)) ok = 0
            }
            if (ok) { print name; exit }
        }' "$build/CTestTestfile.cmake" - <<<"$scene_run_lines"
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
    # One ln for them all: a process per entry cost far more than the
    # commands of most groups.
    mkdir "$work/build"
    build_dir=$(cd "$build" && pwd)
    ln -s "$build_dir"/* "$work/build/"
    rm -f "$work/build/voice"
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
