#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12: the Debian
# packages (only those missing) and the page's npm packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ cmake make pkgconf ca-certificates
  libgtk-3-dev libx11-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libvips-dev libexif-dev libfreetype-dev libpng-dev zlib1g-dev
  libssl-dev libcurl4-openssl-dev libasio-dev libtbb-dev libfmt-dev libqpdf-dev liblcms2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev shared-mime-info
  clang-format-14 clang-tidy-22
  xvfb xauth dbus dbus-daemon dbus-x11 webkit2gtk-driver libwebkit2gtk-4.1-0 xdotool
  fonts-ebgaramond fonts-dejavu-core
  # programs the tests and benchmarks start (scripts/programs.txt)
  libvips-tools imagemagick-6.q16 gcc coreutils findutils bc fontconfig poppler-utils
  # a FAT drive mounted through FUSE, for saves on memory cards and USB sticks
  dosfstools fusefat fuse
  # remakes the page's companion UI font (scripts/make-ui-font-extras.py)
  python3-fonttools
  nodejs
)

missing=()
# Some builds of nodejs bring npm with them; Debian's own needs the npm package.
command -v npm >/dev/null || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's tools (Vite, jsdom, WebdriverIO) need Node 20.20.2 or newer.
node_needed=20.20.2
node_have=$(node -p 'process.versions.node' 2>/dev/null || echo 0)
if [[ $(printf '%s\n%s\n' "$node_needed" "$node_have" | sort -V | head -1) != "$node_needed" ]]; then
  echo "Node $node_have is too old: the page's tools need Node $node_needed or newer." >&2
  exit 1
fi

# The page's packages, re-installed only when the lockfile changed.
cd "$here/frontend"
stamp=node_modules/.kalemo-lock
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
