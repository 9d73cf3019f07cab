#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12: the Debian
# packages (only those missing) and the page's npm packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ cmake make pkgconf ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libvips-dev libexif-dev libfreetype-dev libpng-dev libicu-dev zlib1g-dev
  libssl-dev libcurl4-openssl-dev libasio-dev libtbb-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev shared-mime-info
  xvfb xauth dbus dbus-x11 webkit2gtk-driver xdotool
  imagemagick
  fonts-ebgaramond fonts-dejavu-core
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  # nodejs/npm may come from elsewhere on a developer machine.
  if [[ $p == nodejs || $p == npm ]] && command -v "${p/nodejs/node}" >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's packages, re-installed only when the lockfile changed.
cd "$here/frontend"
stamp=node_modules/.kalemo-lock
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
