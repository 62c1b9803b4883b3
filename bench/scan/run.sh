#!/usr/bin/env bash
# Folder scan benchmark: builds the tree once (20,000 folders, 100,000 files), times find on
# it, runs bench_scan (the real commands, the longest stall of the window's thread, the order
# checked against an independent breadth-first reference, appending to the list), and checks
# that find with the scan's rules finds exactly the same documents.
#
#   bench/scan/run.sh [BUILD_DIR [TREE_DIR]]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
tree=${2:-${TMPDIR:-/tmp}/vellumcast-bench/tree}
bench=$build/bench/scan/bench_scan
cmake --build "$build" --target bench_scan -j2 >/dev/null
export QT_QPA_PLATFORM=offscreen LC_ALL=C
[ -d "$tree" ] || "$bench" generate "$tree"
work=$(dirname "$tree")

# find with the scan's rules: folders not entered when unreadable or with an unsafe name
# (control characters, "?", C1 controls, the tree's one invalid UTF-8 byte), links never
# followed; files (or links to files) named *.docx in any case, not "~...", readable, and not
# hidden + archive (a hidden regular file its owner may write; the tree is all the user's).
find_rules() {
    find "$tree" \
        \( -type d \( ! -readable -o -name '*[?]*' -o -name $'*[\x01-\x1f\x7f]*' \
                      -o -name $'*\xc2[\x80-\x9f]*' -o -name $'*\xff*' \) -prune \) \
        -o \( -type f -o \( -type l -xtype f \) \) -iname '*.docx' ! -name '~*' -readable \
           ! \( -type f -name '.*' -perm -u=w \) -print
}

best_of_three() {
    local best=
    for _ in 1 2 3; do
        local start end ms
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        ms=$(( (end - start) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

find "$tree" >/dev/null # warm the cache
echo "find $tree -name '*.docx': best of 3 $(best_of_three find "$tree" -name '*.docx') ms"
echo "find with the scan's rules: best of 3 $(best_of_three find_rules) ms"
"$bench" run "$tree" "$work/scan.txt"
find_rules | sort >"$work/find.sorted"
sort "$work/scan.txt" >"$work/scan.sorted"
if cmp -s "$work/find.sorted" "$work/scan.sorted"; then
    echo "find with the scan's rules lists the same $(wc -l <"$work/find.sorted") documents: yes"
else
    echo "find with the scan's rules lists the same documents: NO"
    diff "$work/find.sorted" "$work/scan.sorted" | head -20
    exit 1
fi
"$bench" append
