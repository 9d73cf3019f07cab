#!/usr/bin/env bash
# Every test suite, with the builds they need: the back end's format and lint (clang-format,
# clang-tidy), back end (ctest, also under the sanitizers), a short fuzzing run, the page's
# lint (ESLint with its import ladder), format and dead code (knip), page unit tests (Node, jsdom),
# page browser tests (WebKitGTK) and end-to-end tests of the real window.
#
# Stages run side by side in three rounds. First the program's build, with the page's lint and
# unit tests beside it. Then the suites that drive windows (the back end's, the page's in
# WebKitGTK and the end-to-end files on displays of their own; on fewer than four cores one
# after another) with nothing that only computes beside them: their clicks, drags and timers
# must reach the program in time, and on this kind of machine a loaded neighbour slows them
# threefold even at a lower priority. Last the
# sanitizer build and tests, clang-tidy and the fuzzing run. Each stage writes a log of its own,
# printed whole when the stage ends; the end gives each stage's time and the total. The exit status
# is non-zero when any stage fails (or could not run because one it needs failed).
# Usage: scripts/test.sh [build folder]
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}
logs=$build/test-logs
rm -rf "$logs"
mkdir -p "$logs" "$build/test-tmp"
logs=$(cd "$logs" && pwd) # stages change folder
t0=$(date +%s)

declare -A pid_of name_of started_at took state
order=()

# start ID NAME COMMAND...: runs COMMAND in the background, its output to the stage's log.
start() {
  local id=$1 name=$2
  shift 2
  name_of[$id]=$name
  order+=("$id")
  started_at[$id]=$(date +%s)
  # `times` gives the CPU the stage's processes used, for the table at the end.
  ("$@"; rc=$?; times >"$logs/$id.times"; exit $rc) >"$logs/$id.log" 2>&1 </dev/null &
  pid_of[$id]=$!
}

# skip ID NAME REASON: a stage that cannot run counts as failed.
skip() {
  name_of[$1]=$2
  order+=("$1")
  took[$1]=0
  state[$1]="not run: $3"
  echo
  echo "== $2: not run ($3)"
}

# Waits for any running stage, prints its log whole and returns its id in $done_id.
finish_one() {
  local pid id rc
  wait -n -p pid "${pid_of[@]}"
  rc=$?
  for id in "${!pid_of[@]}"; do [[ ${pid_of[$id]} == "$pid" ]] && break; done
  unset "pid_of[$id]"
  took[$id]=$(($(date +%s) - started_at[$id]))
  if ((rc == 0)); then state[$id]=passed; else state[$id]="FAILED (exit $rc)"; fi
  echo
  echo "== ${name_of[$id]} (${took[$id]} s, ${state[$id]})"
  cat "$logs/$id.log"
  done_id=$id
}

fmt_time() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
# Core-minutes a stage used: user plus system time of its processes (the second line of `times`).
# A process that outlives its parent, as a web process of a stopped window may, is not counted.
cpu_minutes() {
  [[ -f $logs/$1.times ]] || return 0
  sed -n 2p "$logs/$1.times" | tr 'ms' '  ' | awk '{ printf "%.1f", ($1 * 60 + $2 + $3 * 60 + $4) / 60 }'
}

# The program, its page and the back-end tests.
configure() { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null; }
build_program() { cmake --build "$build" -j "$jobs"; }
backend_tests() { (cd "$build" && scripts_dir="$root/scripts" "$root/scripts/with-display.sh" ctest --output-on-failure -j "$jobs"); }
page_checks() {
  local status=0
  cd frontend || return 1
  echo "-- lint"
  npx eslint . || status=1
  echo "-- format"
  npx prettier --check . || status=1
  # Files, dependencies and exports the program never reaches (knip.jsonc says what counts as the program).
  echo "-- dead code"
  npx knip --production --no-progress || status=1
  return $status
}
page_unit() { (cd frontend && nice -n 5 npx vitest run --project unit); }
page_browser() { scripts/browser-tests.sh; }
end_to_end() {
  ln -sfn ../../frontend/node_modules tests/e2e/node_modules # the tests use the page's packages
  # Each file drives a program and its web process: half as many files at once as there are cores.
  (cd frontend && KALEMO_E2E_JOBS=${KALEMO_E2E_JOBS:-$(((jobs + 1) / 2))} KALEMO_BIN="$root/$build/kalemo-folio" \
    npx vitest run --config ../tests/e2e/vitest.config.ts)
}

# Stopped from outside, the running stages stop too.
trap 'kill "${pid_of[@]}" 2>/dev/null; exit 143' TERM INT HUP
half=$(((jobs + 1) / 2))
echo "== configure"
order+=(configure)
name_of[configure]="configure"
if configure >"$logs/configure.log" 2>&1; then
  state[configure]=passed
  start build "build: program, page and back-end tests" build_program
else
  state[configure]=FAILED
  cat "$logs/configure.log"
  skip build "build: program, page and back-end tests" "configure failed"
fi
took[configure]=$(($(date +%s) - t0))
start page "page: lint, format and dead code" page_checks

# A round starts once every stage of the one before has ended.
ended() {
  local id
  for id; do [[ -n ${state[$id]:-} && -z ${pid_of[$id]:-} ]] || return 1; done
}
windows_started='' compute_started=''
# The window suites, the longest first. With fewer than four cores they take turns: two side by
# side on two cores starve each other's clicks and timers as a compute neighbour would.
window_stages=(e2e browser backend)
windows_waiting=()
few_cores=$((jobs < 4))
start_window_stage() {
  case $1 in
    backend | e2e)
      local name="back end" run=backend_tests
      [[ $1 == e2e ]] && name="end to end" run=end_to_end
      if [[ ${state[build]} == passed ]]; then start "$1" "$name" "$run"; else skip "$1" "$name" "the build failed"; fi
      ;;
    browser) start browser "page: browser (WebKitGTK)" page_browser ;;
  esac
}
# Starts the window stages still waiting: all of them, or on few cores the next once none runs.
start_waiting_window_stages() {
  local id
  while ((${#windows_waiting[@]})); do
    if ((few_cores)); then
      for id in "${window_stages[@]}"; do [[ -n ${pid_of[$id]:-} ]] && return; done
    fi
    id=${windows_waiting[0]}
    windows_waiting=("${windows_waiting[@]:1}")
    start_window_stage "$id"
  done
}
start_window_round() {
  windows_started=1
  windows_waiting=("${window_stages[@]}")
  start_waiting_window_stages
}
# The sanitizer stage is the longest and ends in its tests, so it has the cores first;
# clang-tidy and the fuzz builds take what it leaves.
start_compute_round() {
  compute_started=1
  start asan "back end under AddressSanitizer and UndefinedBehaviorSanitizer" \
    env BUILD_JOBS="$jobs" scripts/sanitize-test.sh "$build-asan"
  start lint "back end: format and lint" env JOBS="$jobs" nice -n 5 scripts/lint-cpp.sh "$build"
  start fuzz "fuzzing (short run on the seed corpus)" env BUILD_JOBS="$half" nice -n 5 scripts/fuzz-smoke.sh 20
}

while ((${#pid_of[@]})); do
  finish_one
  [[ $done_id == page ]] && start unit "page: unit" page_unit
  if [[ -z $windows_started ]] && ended build page unit; then start_window_round; fi
  [[ -n $windows_started ]] && start_waiting_window_stages
  if [[ -n $windows_started && -z $compute_started ]] && ended backend e2e browser; then start_compute_round; fi
done

# The lines of a stage's log that name what failed: vitest's failed files and tests (FAIL, ❯, ×),
# its errors outside any test (a browser whose page closed mid-run: "Error:" and "Caused by:")
# and its counts, ctest's count and its list of failed tests; a few dozen at most, so the
# tail of a long output still says which tests to look at.
failed_tests() {
  [[ -f $logs/$1.log ]] || return 0
  sed 's/\x1b\[[0-9;]*m//g' "$logs/$1.log" | awk '
    /^ *(FAIL|×) |^ *❯ .* failed\)|^ *Test Files |^ *Tests |^ *Errors |tests passed, .* failed out of/ { print; next }
    /^(Error|Caused by): / { print; next }
    /^The following tests FAILED:/ { listing = 1; print; next }
    listing && /^\t/ { print; next }
    { listing = 0 }' | head -n 40
}
for id in "${order[@]}"; do
  [[ ${state[$id]} == passed || ${state[$id]} == "not run"* ]] && continue
  echo
  echo "== failed in ${name_of[$id]}:"
  failed_tests "$id"
done

status=0
echo
echo "== stage times (wall, and core-minutes of CPU)"
for id in "${order[@]}"; do
  printf '  %-66s %6s %7s  %s\n' "${name_of[$id]}" "$(fmt_time "${took[$id]}")" "$(cpu_minutes "$id")" "${state[$id]}"
  [[ ${state[$id]} == passed ]] || status=1
done
printf '  %-66s %6s\n' "total" "$(fmt_time $(($(date +%s) - t0)))"
exit $status
