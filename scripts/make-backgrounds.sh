#!/bin/sh
# Draws the page's two background pictures with vips (Debian: libvips-tools):
# the resource hub's banner (/bg_mkt.jpeg) and the hub's own backdrop
# (/bg-assets.jpeg), each a soft diagonal gradient in the chrome's indigo with
# a little grain and a glow. The results are committed in frontend/public/.
#
# Usage: scripts/make-backgrounds.sh frontend/public
set -eu
out=${1:-frontend/public}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# draw NAME WIDTH HEIGHT "R G B" (top left) "R G B" (bottom right) GLOW_X GLOW_Y SEED
draw() {
  name=$1 w=$2 h=$3 from=$4 to=$5 gx=$6 gy=$7 seed=$8
  # t = 0 at the top-left corner, 1 at the bottom-right one.
  vips xyz "$tmp/xy.v" "$w" "$h"
  vips extract_band "$tmp/xy.v" "$tmp/x.v" 0
  vips extract_band "$tmp/xy.v" "$tmp/y.v" 1
  vips linear "$tmp/x.v" "$tmp/xs.v" "$(echo "0.6 / $w" | bc -l)" 0
  vips linear "$tmp/y.v" "$tmp/ys.v" "$(echo "0.4 / $h" | bc -l)" 0
  vips add "$tmp/xs.v" "$tmp/ys.v" "$tmp/t.v"
  # colour = from + t * (to - from), per band
  set -- $from
  r0=$1 g0=$2 b0=$3
  set -- $to
  vips linear "$tmp/t.v" "$tmp/grad.v" "$(($1 - r0)) $(($2 - g0)) $(($3 - b0))" "$r0 $g0 $b0"
  # a soft light where the glow sits: 60 * exp(-d² / (2 (0.35 w)²))
  vips linear "$tmp/x.v" "$tmp/dx.v" -- 1 "$((-gx))"
  vips linear "$tmp/y.v" "$tmp/dy.v" -- 1 "$((-gy))"
  vips multiply "$tmp/dx.v" "$tmp/dx.v" "$tmp/dx2.v"
  vips multiply "$tmp/dy.v" "$tmp/dy.v" "$tmp/dy2.v"
  vips add "$tmp/dx2.v" "$tmp/dy2.v" "$tmp/d2.v"
  vips linear "$tmp/d2.v" "$tmp/e.v" -- "$(echo "-1 / (2 * (0.35 * $w) ^ 2)" | bc -l)" 0
  vips math "$tmp/e.v" "$tmp/glow1.v" exp
  vips linear "$tmp/glow1.v" "$tmp/glow.v" "46 50 72" 0
  vips add "$tmp/grad.v" "$tmp/glow.v" "$tmp/lit.v"
  # fine grain
  vips gaussnoise "$tmp/noise.v" "$w" "$h" --sigma 5 --mean 0 --seed "$seed"
  vips add "$tmp/lit.v" "$tmp/noise.v" "$tmp/grainy.v"
  vips cast "$tmp/grainy.v" "$tmp/final.v" uchar
  vips copy "$tmp/final.v" "$tmp/srgb.v" --interpretation srgb
  vips jpegsave "$tmp/srgb.v" "$out/$name" --Q 82 --strip --optimize-coding
}

draw bg_mkt.jpeg 1440 600 "30 31 58" "88 64 140" 1080 120 7
draw bg-assets.jpeg 1440 900 "22 23 30" "44 40 74" 260 160 11
