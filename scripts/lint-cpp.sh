#!/usr/bin/env bash
# The back end's format and lint: clang-format (.clang-format) over src/ bench/ fuzz/ config/
# must leave every file as it is, and clang-tidy (.clang-tidy) must find nothing in the
# sources of the compilation database of build directory $1.
# KALEMO_TIDY_ALL=1 lints every source; otherwise the sources that differ from main (and,
# when none do, every source), so a change is checked in seconds rather than minutes.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0

mapfile -t sources < <(git ls-files -co --exclude-standard 'src/**' 'bench/**' 'fuzz/**' 'config/**' |
  grep -E '\.(c|cc|cpp|h|hpp)$')
if ! clang-format-14 --dry-run -Werror "${sources[@]}"; then
  echo "clang-format: the files above differ from .clang-format; run clang-format-14 -i on them" >&2
  status=1
fi

if [[ ! -f $build/compile_commands.json ]]; then
  echo "clang-tidy: $build/compile_commands.json is missing (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 1
fi
units=()
if [[ -z ${KALEMO_TIDY_ALL:-} ]] && base=$(git merge-base HEAD main 2>/dev/null); then
  mapfile -t units < <({ git diff --name-only "$base"; git ls-files -o --exclude-standard; } |
    grep -E '^(src|bench|fuzz)/.*\.cpp$' | sort -u | while read -r f; do [[ -f $f ]] && echo "$root/$f"; done)
fi
if ((${#units[@]} == 0)); then
  mapfile -t units < <(git ls-files -co --exclude-standard 'src/**' 'bench/**' 'fuzz/**' | grep -E '\.cpp$' |
    while read -r f; do [[ -f $f ]] && echo "$root/$f"; done)
fi
# qpdf's headers hold a std::vector of a type they declare later, which libstdc++ 12 allows GCC
# but clang refuses as an error of its own: the files that include them are left to GCC's warnings.
mapfile -t units < <(for f in "${units[@]}"; do grep -q '#include <qpdf/' "$f" || echo "$f"; done)
# Clang parses the GCC build's flags: C++23 under its own name; libstdc++ 12's own use of what
# C++23 deprecates stays a warning (GCC's build still fails on our own). Unoptimised, it leaves
# the members of the JSON types that json.hpp declares extern uninstantiated, as the build does.
# clang-tidy 22 (Debian 12's security archive carries it) runs its checks on our own code only,
# not on the system headers (JSON, GTK, GoogleTest) each file includes, whose findings are never
# shown: at two fifths of 16's CPU. The checks it has beyond 16's are off in .clang-tidy.
if ((${#units[@]} == 0)); then exit $status; fi
if ! run-clang-tidy-22 -quiet -clang-tidy-binary=clang-tidy-22 -p "$build" -j "${JOBS:-$(nproc)}" \
    -extra-arg=-std=c++2b -extra-arg=-Wno-error=deprecated-declarations -extra-arg=-Wno-unknown-warning-option \
    -extra-arg=-O0 \
    "${units[@]}" > "$build/clang-tidy.log" 2>&1; then
  grep -E 'error:|warning:' "$build/clang-tidy.log" | grep -v '^Suppressed' | sort -u >&2
  echo "clang-tidy: findings above (whole log: $build/clang-tidy.log)" >&2
  status=1
fi
exit $status
