#!/bin/sh
# Builds the fuzz targets with clang into build-fuzz and runs each one for a
# short while on its seed corpus. Usage: scripts/fuzz-smoke.sh [seconds per target];
# BUILD_JOBS (else JOBS) compilers build them.
set -eu
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-20}"
BUILD_DIR="${FUZZ_BUILD:-build-fuzz}"

# The newest clang that can build the code (16 or newer).
CXX_FUZZ=""
for v in 19 18 17 16; do
  if command -v "clang++-$v" >/dev/null 2>&1; then CXX_FUZZ="clang++-$v"; CC_FUZZ="clang-$v"; break; fi
done
if [ -z "$CXX_FUZZ" ]; then
  echo "fuzz-smoke: clang 16 or newer not found (apt-get install clang-16)" >&2
  exit 1
fi

# -O1 with line tables, as fuzzing builds usually are: the sanitizers' reports need no more,
# and the build costs far less than at -O2 for the few seconds each target runs here.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$CC_FUZZ" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_COMPILER="$CXX_FUZZ" -DKALEMO_FUZZ=ON -DKALEMO_BUILD_PAGE=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "${BUILD_JOBS:-${JOBS:-$(nproc)}}" --target fuzzers

status=0
# run_fuzzer NAME TARGET [FLAGS] CORPUS... : a short run; new inputs go to a
# scratch folder (the first corpus argument), so committed seeds stay as they are.
run_fuzzer() {
  name=$1 target=$2
  shift 2
  echo "fuzz-smoke: $name for ${SECONDS_PER_TARGET}s"
  if ! "$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$BUILD_DIR/fuzz/$name-" "$@" >"$BUILD_DIR/fuzz/$name.log" 2>&1; then
    echo "fuzz-smoke: $name FAILED, see $BUILD_DIR/fuzz/$name.log" >&2
    tail -30 "$BUILD_DIR/fuzz/$name.log" >&2
    status=1
  fi
}

for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  target="$BUILD_DIR/fuzz/fuzz_$name"
  [ -x "$target" ] || { echo "fuzz-smoke: no target for corpus $name" >&2; status=1; continue; }
  work=$(mktemp -d)
  run_fuzzer "$name" "$target" -max_len=4096 "$work" "$corpus"
  rm -rf "$work"
done

# The store archive reader's seeds are archives the test writer makes: from nothing the
# fuzzer does not get past the gzip header.
if [ -x "$BUILD_DIR/src/kho/kho_archive_fuzz_seeds" ] && [ -x "$BUILD_DIR/src/kho/fuzz_kho_archive" ]; then
  work=$(mktemp -d)
  seeds=$(mktemp -d)
  "$BUILD_DIR/src/kho/kho_archive_fuzz_seeds" "$seeds" >/dev/null
  run_fuzzer kho_archive "$BUILD_DIR/src/kho/fuzz_kho_archive" "$work" "$seeds"
  rm -rf "$work" "$seeds"
fi

# The PSD reader's seeds are documents the test writer makes, not files kept here.
if [ -x "$BUILD_DIR/src/psd/psd_fuzz_seeds" ] && [ -x "$BUILD_DIR/src/psd/fuzz_psd" ]; then
  seeds=$(mktemp -d)
  "$BUILD_DIR/src/psd/psd_fuzz_seeds" "$seeds" >/dev/null
  run_fuzzer psd "$BUILD_DIR/src/psd/fuzz_psd" "$seeds"
  rm -rf "$seeds"
fi
# The design container reader's seeds are containers written as the program writes them.
if [ -x "$BUILD_DIR/src/design/design_fuzz_seeds" ] && [ -x "$BUILD_DIR/src/design/fuzz_design_container" ]; then
  seeds=$(mktemp -d)
  work=$(mktemp -d)
  "$BUILD_DIR/src/design/design_fuzz_seeds" "$seeds" >/dev/null
  run_fuzzer design_container "$BUILD_DIR/src/design/fuzz_design_container" "$work" "$seeds"
  rm -rf "$seeds" "$work"
fi
exit $status
