#!/usr/bin/env bash
# Measures a build by processor time rather than wall time (a shared machine's
# load changes the second, not the first). Used as CMake's compiler and linker
# launcher, it runs the command and appends one line to a log:
#   <user s> <system s> <output file>
#   cmake -S . -B /tmp/b -G Ninja \
#     -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/tools/ci/cputime.sh \
#     -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/tools/ci/cputime.sh ...
#   BRONDELS_CPUTIME_LOG=/tmp/b.cpu cmake --build /tmp/b
#   tools/ci/cputime.sh --sum /tmp/b.cpu
# The log is $BRONDELS_CPUTIME_LOG, or cputime.log in the current folder (the
# build folder, under Ninja). Needs GNU time (/usr/bin/time, package "time").
set -u
if [[ ${1-} == --sum ]]; then
    # Totals of a log: compiles of test sources, other compiles, links.
    awk '{ t = $1 + $2; n = $3
           if (n ~ /\.(o|obj)$/) { if (n ~ /\/tests\/|test_[^\/]*\.dir|fuzz_/) { k = "compile, tests and fuzz targets" } else { k = "compile, libraries and programs" } }
           else if (n ~ /\.(gch|pch)$/) { k = "precompiled headers" }
           else { k = "link" }
           s[k] += t; c[k]++; all += t }
         END { for (k in s) printf "%-34s %5d steps %9.1f s\n", k, c[k], s[k]
               printf "%-34s %5d steps %9.1f s\n", "total", NR, all }' "${2:?usage: cputime.sh --sum LOG}"
    exit 0
fi
log=${BRONDELS_CPUTIME_LOG:-$PWD/cputime.log}
out=unknown
prev=
for a in "$@"; do
    [[ $prev == -o ]] && out=$a
    prev=$a
done
exec /usr/bin/time -a -o "$log" -f "%U %S $out" "$@"
