#!/usr/bin/env bash
# Start-up to the first answered command: the real program (its own page, served as it ships)
# against a bare WebKitGTK window answering its page's first message, in alternating rounds on
# one display. One shim, preloaded into both, times the first reply call from the launch and
# ends the process there. Prints both medians and the median of the per-round ratios with
# their spread, and the machine's load.
# usage: bench/startup.sh BUILD_DIR [ROUNDS]   (under scripts/with-display.sh)
set -uo pipefail
build=$1
rounds=${2:-9}
shim=$build/bench/libbench_first_reply.so
for file in "$shim" "$build/kalemo-folio" "$build/bench/bench_minimal_webkit"; do
  [[ -e $file ]] || { echo "missing $file"; exit 1; }
done
# The program's folders, kept over the rounds as a user's are between starts.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p -m 700 "$home/cache" "$home/runtime"
export XDG_DATA_HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime

# first_answer PROGRAM: its milliseconds from launch to the first answer to its page.
first_answer() {
  local out
  out=$(KALEMO_BENCH_T0_NS=$(date +%s%N) LD_PRELOAD=$shim timeout 60 "$1" 2>/dev/null) || return 1
  sed -n 's/^first answered command \([0-9.]*\) ms$/\1/p' <<<"$out" | head -1
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# One start of each first, unmeasured: the page's files and the engine's caches warmed.
first_answer "$build/kalemo-folio" >/dev/null
first_answer "$build/bench/bench_minimal_webkit" >/dev/null
k_all=() a_all=() ratios=()
for ((round = 0; round < rounds; round++)); do
  k="" a=""
  if ((round % 2)); then
    a=$(first_answer "$build/bench/bench_minimal_webkit")
    k=$(first_answer "$build/kalemo-folio")
  else
    k=$(first_answer "$build/kalemo-folio")
    a=$(first_answer "$build/bench/bench_minimal_webkit")
  fi
  [[ -n $k && -n $a ]] || { echo "round $round: a start gave no answer (program '$k', bare window '$a')"; exit 1; }
  k_all+=("$k") a_all+=("$a")
  ratios+=("$(awk -v k="$k" -v a="$a" 'BEGIN { printf "%.2f", k / a }')")
done
printf "start-up to first answered command: the program %s ms (rounds %s); bare WebKitGTK window %s ms (rounds %s); ratio %s, median of the per-round ratios (rounds %s; target <= 1.2); load average %s on %s cores\n" \
  "$(printf "%s\n" "${k_all[@]}" | median)" "${k_all[*]}" \
  "$(printf "%s\n" "${a_all[@]}" | median)" "${a_all[*]}" \
  "$(printf "%s\n" "${ratios[@]}" | median)" "${ratios[*]}" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"
