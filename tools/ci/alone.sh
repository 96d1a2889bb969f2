#!/usr/bin/env bash
# Every source and every header compiles on its own, with nothing but its own
# includes. The unity batches of CI's builds join sixteen sources into one
# unit, so a source that uses a name only a neighbour's header declares still
# compiles there, and fails in the README's run command (no unity batches).
#
# Compiling the whole tree alone costs as much as a whole build, so the check
# remembers what it has seen compile: tools/ci/alone.sums holds, for each file
# that compiled alone, a key made of its compile flags and the contents of the
# file and of every project header it reaches through its includes. A file
# whose key is in the list is not compiled again; any change to the file, to a
# header it reaches or to its flags gives a new key, and the file is compiled.
#
#   tools/ci/alone.sh check  ALONE_BUILD  compiles the files whose key is new
#   tools/ci/alone.sh update ALONE_BUILD  the same, then rewrites alone.sums
#                                         when every file compiled
#   tools/ci/alone.sh all    ALONE_BUILD  compiles every file (no list)
#
# ALONE_BUILD is a build folder configured without unity batches, with the
# tests and benchmarks (only its compile_commands.json is read; nothing is
# built there):
#   cmake -S . -B build-alone -G Ninja -DBRONDELS_UNITY=OFF -DBRONDELS_TESTS=ON -DBRONDELS_BENCH=ON
# Sources the configuration does not compile (the fuzz targets, clang only)
# take the flags of a test source. JOBS sets the parallel compiles (nproc).
set -euo pipefail
mode=${1:-}
alone_build=${2:-}
if [[ ! $mode =~ ^(check|update|all)$ || -z $alone_build ]]; then
    echo "usage: $0 check|update|all ALONE_BUILD" >&2
    exit 2
fi
src=$(cd "$(dirname "$0")/../.." && pwd)
bld=$(cd "$alone_build" && pwd)
commands=$bld/compile_commands.json
sums=$src/tools/ci/alone.sums
if [[ ! -f $commands ]]; then
    echo "$commands: missing (configure $alone_build first)" >&2
    exit 2
fi
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$src"

# The project's files: sources, headers (with or without an extension) and
# their contents' hashes.
git ls-files -co --exclude-standard -- '*.cpp' '*.h' 'Components/*' | grep -E '\.(cpp|h)$|^Components/.*/[^./]*$' |
    while read -r f; do if [[ -f $f ]]; then echo "$f"; fi; done | sort -u >"$work/files"
xargs -a "$work/files" -d '\n' sha1sum | awk '{ print $2, $1 }' >"$work/hashes"

# Each source's flags from the configuration, with the folders written as
# @S and @B so that the key does not depend on where the tree is checked out.
# Sorted, so that the test source whose flags the headers take does not
# depend on the order CMake writes its commands in.
awk -v S="$src" -v B="$bld" '
    /"command":/ { c = $0; sub(/^[^:]*: "/, "", c); sub(/",?$/, "", c); gsub(/\\"/, "\"", c); gsub(/\\\\/, "\\", c) }
    /"file":/ { f = $0; sub(/^[^:]*: "/, "", f); sub(/",?$/, "", f)
        if (index(f, S "/") != 1 || f !~ /\.cpp$/) next
        f = substr(f, length(S) + 2)
        n = split(c, a, " "); out = ""
        for (i = 2; i <= n; i++) {
            if (a[i] == "-o" || a[i] == "-c") { i++; continue }
            # neither optimisation nor debugging information changes
            # what compiles: the -O and -g of a build type leave the key alone
            if (a[i] ~ /^-O/ || a[i] ~ /^-g/) continue
            out = out " " a[i]
        }
        gsub(B, "@B", out); gsub(S, "@S", out) # the build folder may lie in the tree
        print f "\t" a[1] out
    }' "$commands" | LC_ALL=C sort >"$work/flags"
cxx=$(awk -F '\t' 'NR == 1 { split($2, a, " "); print a[1] }' "$work/flags")
# Headers no source reaches, and sources the configuration does not compile,
# take a test source's flags (the widest include folders), or the first's.
test_flags=$(awk -F '\t' 'NR == 1 { first = $2 } /^tests\// { t = $2; exit }
                  END { v = (t != "") ? t : first; sub(/^[^ ]* /, "", v); print v }' "$work/flags")

# Direct includes: a quoted name is looked for beside the including file,
# then from the tree's root (the one include folder of the project).
awk 'NR == FNR { known[$1] = 1; next }
     FNR == 1 { dir = FILENAME; sub(/[^\/]*$/, "", dir) }
     /^[ \t]*#[ \t]*include[ \t]*"/ {
        n = $0; sub(/^[^"]*"/, "", n); sub(/".*$/, "", n)
        if ((dir n) in known) print FILENAME, dir n
        else if (n in known) print FILENAME, n
     }' "$work/hashes" $(cat "$work/files") >"$work/edges"

# Each file's key: the file's flags and the sorted (path, hash) pairs of the
# file and of every project header it reaches.
awk -v FLAGS="$work/flags" -v TF="$test_flags" '
    FILENAME == FLAGS { split($0, p, "\t"); flag[p[1]] = p[2]; next }
    FILENAME ~ /hashes$/ { hash[$1] = $2; order[++nf] = $1; next }
    { deps[$1] = deps[$1] " " $2 }
    function reach(f,   n, a, i) {
        if (f in seen) return
        seen[f] = 1; list = list "\n" f " " hash[f]
        n = split(deps[f], a, " ")
        for (i = 1; i <= n; i++) reach(a[i])
    }
    END {
        for (k = 1; k <= nf; k++) {
            f = order[k]
            if (f !~ /\.cpp$/ && f !~ /\.h$/ && f !~ /^Components\//) continue
            delete seen; list = ""
            reach(f)
            # flags: the source own; a header or an unconfigured source
            # (fuzz targets) takes a test source flags
            fl = (f in flag) ? flag[f] : "test " TF
            n = split(substr(list, 2), items, "\n"); asort_list = ""
            # sort the reached files by path (insertion sort: lists are short)
            for (i = 2; i <= n; i++) { v = items[i]; j = i - 1
                while (j >= 1 && items[j] > v) { items[j + 1] = items[j]; j-- }
                items[j + 1] = v }
            for (i = 1; i <= n; i++) asort_list = asort_list items[i] ";"
            print f "\t" fl "\t" asort_list
        }
    }' "$work/flags" "$work/hashes" "$work/edges" >"$work/keyed"
while IFS=$'\t' read -r f fl reached; do
    printf '%s %s\n' "$(printf '%s\t%s' "$fl" "$reached" | sha1sum | cut -d ' ' -f 1)" "$f"
done <"$work/keyed" >"$work/keys"

if [[ $mode == all || ! -f $sums ]]; then
    cp "$work/keys" "$work/todo"
else
    grep -vxFf "$sums" "$work/keys" >"$work/todo" || true
fi
total=$(wc -l <"$work/keys")
todo=$(wc -l <"$work/todo")
echo "alone: $todo of $total files to compile on their own"

# A header compiles as the only include of an empty unit, with the flags of a
# source that reaches it (a test source's when none does); a source with its
# own flags. Only errors fail; the builds report warnings.
awk 'NR == FNR { if ($0 ~ /\.cpp\t/) { split($0, p, "\t"); n = split(p[3], r, ";")
                     for (i = 1; i <= n; i++) { split(r[i], q, " "); if (!(q[1] in by)) by[q[1]] = p[1] } }
                 next }
     { print $1 "\t" $2 "\t" (($2 in by) ? by[$2] : "") }' "$work/keyed" "$work/todo" >"$work/todo.users"
export cxx src bld test_flags work
compile_one() {
    local key=$1 f=$2 user=$3 fl
    if [[ $f == *.cpp ]]; then
        fl=$(awk -F '\t' -v f="$f" '$1 == f { print $2; exit }' "$work/flags")
        [[ -n $fl ]] || fl="$cxx $test_flags"
        fl=${fl//@S/$src}; fl=${fl//@B/$bld}
        if ! eval "$fl -fsyntax-only $f" >"$work/out.$$" 2>&1; then
            echo "== $f does not compile on its own:"; grep -m 10 'error' "$work/out.$$"; rm -f "$work/out.$$"; return 1
        fi
    else
        fl=""
        [[ -n $user ]] && fl=$(awk -F '\t' -v f="$user" '$1 == f { print $2; exit }' "$work/flags")
        [[ -n $fl ]] || fl="$cxx $test_flags"
        fl=${fl//@S/$src}; fl=${fl//@B/$bld}
        if ! printf '#include "%s"\n' "$f" | eval "$fl -fsyntax-only -x c++ -" >"$work/out.$$" 2>&1; then
            echo "== $f does not compile on its own:"; grep -m 10 'error' "$work/out.$$"; rm -f "$work/out.$$"; return 1
        fi
    fi
    rm -f "$work/out.$$"
    echo "$key $f" >>"$work/ok"
}
export -f compile_one
failed=0
# shellcheck disable=SC2016
touch "$work/ok"
tr '\t' '\n' <"$work/todo.users" | xargs -r -d '\n' -n 3 -P "$jobs" bash -c 'compile_one "$0" "$1" "$2"' || failed=1
if [[ $mode == update ]]; then
    # The list keeps the files that compiled, now or before, under their
    # current keys; a file that failed stays out and is compiled next time.
    { [[ -f $sums ]] && grep -xFf "$work/keys" "$sums"; cat "$work/ok"; } | sort -u -k 2 >"$work/sums.new" || true
    mv "$work/sums.new" "$sums"
    echo "alone: $sums rewritten ($(wc -l <"$sums") of $total files)"
fi
if ((failed)); then
    echo "alone: some files do not compile on their own (above)" >&2
    exit 1
fi
