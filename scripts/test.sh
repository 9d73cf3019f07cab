#!/usr/bin/env bash
# Every test suite: the back end's format and lint (clang-format, clang-tidy), back end (ctest, also under the sanitizers), the page's lint (ESLint
# with its import ladder), page unit tests (jsdom), page browser tests (WebKitGTK) and
# end-to-end tests of the real window.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
step() { echo; echo "== $1"; }

step "back end: format and lint"
scripts/lint-cpp.sh "$build" || status=1

step "back end"
mkdir -p "$build/test-tmp"
(cd "$build" && scripts_dir="$root/scripts" "$root/scripts/with-display.sh" ctest --output-on-failure -j "$(nproc)") || status=1

step "back end under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/sanitize-test.sh "$build-asan" || status=1

step "fuzzing (short run on the seed corpus)"
scripts/fuzz-smoke.sh 20 || status=1

step "page: lint"
(cd frontend && npx eslint .) || status=1

step "page: format"
(cd frontend && npx prettier --check .) || status=1

step "page: unit"
(cd frontend && npx vitest run --project unit) || status=1

step "page: browser (WebKitGTK)"
(cd frontend && "$root/scripts/with-display.sh" npx vitest run --project browser) || status=1

step "end to end"
ln -sfn ../../frontend/node_modules tests/e2e/node_modules  # the tests use the page's packages
(cd frontend && KALEMO_BIN="$root/$build/kalemo-folio" "$root/scripts/with-display.sh" \
   npx vitest run --config ../tests/e2e/vitest.config.ts) || status=1

exit $status
