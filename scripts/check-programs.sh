#!/usr/bin/env bash
# Holds the external programs that builds, tests and benchmarks start to the list in
# scripts/programs.txt: each listed program must resolve to a file of its Debian package,
# that package must be installed by scripts/install-deps.sh, and no test or benchmark may
# start a program the list leaves out. Stops at the first run with every problem named.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
list=scripts/programs.txt
problems=()

# The packages scripts/install-deps.sh installs: the words of its packages=( … ) list.
installed_by_script=" $(sed -n '/^packages=(/,/^)/p' scripts/install-deps.sh | sed 's/#.*//; s/packages=(//; s/)//' | tr -s ' \n' ' ') "

declare -A package_of
while read -r program package _; do
  [[ -z $program || $program == \#* ]] && continue
  package_of[$program]=$package
done <"$list"

# True when some path on the symbolic-link chain from $1 belongs to package $2.
owned_by() {
  local path=$1 package=$2 hops=0 owner
  while [[ -n $path ]] && ((hops++ < 16)); do
    owner=$(dpkg-query -S "$path" 2>/dev/null | head -1 | cut -d: -f1)
    [[ $owner == "$package" ]] && return 0
    [[ -L $path ]] || break
    local next
    next=$(readlink "$path")
    [[ $next == /* ]] || next="$(dirname "$path")/$next"
    path=$next
  done
  return 1
}

for program in $(printf '%s\n' "${!package_of[@]}" | sort); do
  package=${package_of[$program]}
  if [[ $installed_by_script != *" $package "* ]]; then
    problems+=("$program: its package $package is not in scripts/install-deps.sh; add it to the packages list")
    continue
  fi
  if [[ $program == /* ]]; then path=$program; else path=$(command -v "$program" || true); fi
  if [[ -z $path || ! -x $path ]]; then
    problems+=("$program: not found; scripts/install-deps.sh installs it with $package (run make deps)")
  elif ! owned_by "$path" "$package"; then
    owner=$(dpkg-query -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)
    problems+=("$program: $path comes from ${owner:-no Debian package}, not $package; another program of that name comes first on PATH")
  fi
done

# Programs started by the tests and benchmarks, found where they are started with a
# literal name: child_process calls in TypeScript, system()/popen() and command strings
# (variables named command or cmd) in C++.
started=$(
  {
    grep -rhoP "\b(spawn|spawnSync|execFile|execFileSync|run)\(\s*'\K[^']+" \
      --include='*.ts' --include='*.mjs' tests/e2e frontend/test bench 2>/dev/null
    find frontend -path frontend/node_modules -prune -o \( -name '*.test.ts' -o -name '*.test.tsx' \) -print0 |
      xargs -0 -r grep -hoP "\b(spawn|spawnSync|execFile|execFileSync)\(\s*'\K[^']+"
    grep -rhoP '(\b(system|popen)\(\s*|\b(command|cmd)\s*=\s*(std::string\()?)"\K[^"]+' \
      --include='*.cpp' src bench 2>/dev/null |
      sed -E 's/^([A-Za-z_][A-Za-z0-9_]*=[^ ]* +)*//; s/^command -v +//' | awk '{print $1}'
  } | grep -xE '[A-Za-z0-9_./+-]+' | sort -u
)
for program in $started; do
  [[ -n ${package_of[$program]:-} ]] ||
    problems+=("$program: started by a test or benchmark but not listed in $list; add it with its Debian package (and the package to scripts/install-deps.sh)")
done

if ((${#problems[@]})); then
  echo "Program check failed:" >&2
  printf '  %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "Program check: ${#package_of[@]} programs, each from its package."
