#!/usr/bin/env bash
# Runs the benchmarks and prints each figure beside its anchor from the same run.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
export XDG_DATA_HOME=$(mktemp -d)

runs=5
echo "== start-up and command round trip ($runs runs each, median)"
"$root/scripts/with-display.sh" bash -c '
  median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
  for prog in bench_minimal_webkit bench_shell; do
    for i in $(seq '"$runs"'); do timeout 60 "'"$root/$build"'/bench/$prog"; done > "/tmp/kalemo-bench-$prog.txt" 2>/dev/null
  done
  a_first=$(grep -o "command [0-9.]* ms" /tmp/kalemo-bench-bench_minimal_webkit.txt | awk "{print \$2}" | median)
  a_rt=$(grep -o "trip [0-9.]* us" /tmp/kalemo-bench-bench_minimal_webkit.txt | awk "{print \$2}" | median)
  k_first=$(grep -o "command [0-9.]* ms" /tmp/kalemo-bench-bench_shell.txt | awk "{print \$2}" | median)
  k_rt=$(grep -o "trip [0-9.]* us" /tmp/kalemo-bench-bench_shell.txt | awk "{print \$2}" | median)
  printf "start-up to first answered command: %s ms (anchor, minimal WebKitGTK window: %s ms) ratio %.2f\n" \
    "$k_first" "$a_first" "$(echo "$k_first / $a_first" | bc -l)"
  printf "command round trip: %s us (anchor: %s us) ratio %.2f\n" \
    "$k_rt" "$a_rt" "$(echo "$k_rt / $a_rt" | bc -l)"
'

echo "== photo import and display images (48 generated 24-megapixel JPEGs)"
timeout 900 "$root/$build/bench/bench_import" 48
