#!/usr/bin/env bash
# The page's browser tests (the "browser" project of frontend/vitest.config.ts) in WebKitGTK's
# MiniBrowser, under a virtual display of its own.
#
# This WebKitGTK now and then aborts its web process on one of its own checks (the kernel logs a
# "trap invalid opcode" in libwebkit2gtk, from its compositor or its main thread), whatever the
# page does; vitest then stops with "Browser connection was closed" and never runs the files after
# it. Only in that case, and only when no test has failed, the files that had not finished run
# once more in a new browser, and the log says so. A test that failed is never run again.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

run_files() {
  "$root/scripts/with-display.sh" npx vitest run --project browser "$@" 2>&1 | tee "$out"
  return "${PIPESTATUS[0]}"
}

run_files
rc=$?
((rc == 0)) && exit 0
plain=$(sed 's/\x1b\[[0-9;]*m//g' "$out")
grep -q 'Browser connection was closed' <<<"$plain" || exit "$rc"
grep -qE '^ *(×|FAIL) ' <<<"$plain" && exit "$rc"

# A finished file's line: " ✓  browser (safari)  editor/nodes/TextNodes.browser.test.tsx (11 tests) 869ms".
finished=$(grep -oE '^ *✓ +browser \([a-z]+\) +[^ ]+' <<<"$plain" | awk '{ print $NF }' | sort)
all=$(find . -path ./node_modules -prune -o -name '*.browser.test.ts*' -print | sed 's|^\./||' | sort)
mapfile -t left < <(comm -23 <(echo "$all") <(echo "$finished"))
echo
echo "== the test browser's page closed while no test had failed: its web process ended."
echo "== The ${#left[@]} files it had not finished run in a new browser:"
printf '   %s\n' "${left[@]}"
run_files "${left[@]}"
