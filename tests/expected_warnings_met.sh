#!/usr/bin/env bash
# The expected lines no run met: every gated run appends the entries of the
# expected list it met ("LIST:LINE", BRONDELS_WARNINGS_MET) to one file, and
# after a run of the suite each entry of the list that no run met is a stale
# excuse, named here with its line.
#   tests/expected_warnings_met.sh report LIST MET   names them; exit 0
#   tests/expected_warnings_met.sh check LIST MET    names them; exit 1 if any
# A partial run (ctest -R, -L) meets only some entries: CTest's last step
# reports, and .ci/run, after the whole suite, checks.
set -uo pipefail
if [[ $# -ne 3 || ( $1 != report && $1 != check ) ]]; then
    echo "usage: $0 report|check LIST MET" >&2
    exit 2
fi
mode=$1
list=$2
real=$(realpath "$list") || exit 2
met=$3
if [[ ! -f $met ]]; then
    echo "expected warnings: no run recorded the entries it met ($met is missing)" >&2
    [[ $mode == check ]] && exit 1
    exit 0
fi
# An entry is a line that is not blank, not indented and not a comment
# (the warning check's own reading of the list, ParseExpectedWarnings):
# blanks are spaces and tabs only, and a line's one carriage return before
# its line feed is dropped; a form feed or a vertical tab is text.
stale=$(awk -v list="$list" -v real="$real" -v met="$met" '
    BEGIN { while ((getline record < met) > 0) { n = split(record, part, ":"); line = part[n]
                                                   sub(":[0-9]+$", "", record); if (record == list || record == real) seen[line] = 1 } }
    /^[ \t]/ || /^#/ || /^[ \t]*\r?$/ { next }
    !(FNR in seen) { printf "%s:%d: %s\n", FILENAME, FNR, $0 }' "$list")
if [[ -z $stale ]]; then
    echo "expected warnings: every entry of $list was met"
    exit 0
fi
echo "expected warnings: entries no run of this suite met (stale once the whole suite has run):"
echo "$stale"
[[ $mode == check ]] && exit 1
exit 0
