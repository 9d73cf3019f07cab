#!/usr/bin/python3
"""Builds the small companion of the bundled UI font: the glyphs that page texts
use and DejaVu Sans Condensed lacks, drawn from DejaVu's own outlines or in its
stroke weights so they match. Needs fontTools (Debian: python3-fonttools, hence the system Python); the
result is committed.

Usage: scripts/make-ui-font-extras.py frontend/app/fonts/DejaVuSansCondensed.ttf frontend/app/fonts/KalemoUIExtras.ttf
"""
import math
import sys

from fontTools import subset
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# Fullwidth plus: the ASCII plus, centred in a full em.
FULLWIDTH = {0xFF0B: 0x2B}

# DejaVu glyphs the drawn glyphs are made from; they stay unmapped.
ARROW_UP, ARROW_DOWN, ARROW_BOTH = 0x2191, 0x2193, 0x2194

# Weights of DejaVu Sans Condensed at 2048 units: the outline of its white
# rectangle (U+25AD) and the stem of its arrows.
OUTLINE = 110
STEM = 153
SHAPE_ADVANCE = 1741  # as the white rectangle
ARROW_ADVANCE = 1544  # as the arrows
STEPS = 64


def ellipse(cx, cy, rx, ry, clockwise):
    sign = -1 if clockwise else 1
    return [(cx + rx * math.cos(sign * 2 * math.pi * i / STEPS), cy + ry * math.sin(sign * 2 * math.pi * i / STEPS))
            for i in range(STEPS)]


def arc(cx, cy, r, a0, a1, steps=STEPS // 2):
    return [(cx + r * math.cos(a0 + (a1 - a0) * i / steps), cy + r * math.sin(a0 + (a1 - a0) * i / steps))
            for i in range(steps + 1)]


def rect(x0, y0, x1, y1):
    # Clockwise in a y-up outline: the filled side of a TrueType contour.
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def polygon(pen, points):
    pen.moveTo(tuple(round(v) for v in points[0]))
    for p in points[1:]:
        pen.lineTo(tuple(round(v) for v in p))
    pen.closePath()


# The segment (U+2313) and the arc (U+2312): part of a circle above a chord.
CHORD_Y, TOP_Y, HALF_CHORD, CX = 300, 860, 703, 870
RADIUS = (HALF_CHORD ** 2 + (TOP_Y - CHORD_Y) ** 2) / (2 * (TOP_Y - CHORD_Y))
CY = TOP_Y - RADIUS


def draw_ellipse(pen, _glyphs):
    polygon(pen, ellipse(CX, 532, 703, 378, clockwise=True))
    polygon(pen, ellipse(CX, 532, 703 - OUTLINE, 378 - OUTLINE, clockwise=False))


def draw_segment(pen, _glyphs):
    outer = math.asin((CHORD_Y - CY) / RADIUS)
    polygon(pen, arc(CX, CY, RADIUS, math.pi - outer, outer))
    inner_r = RADIUS - OUTLINE
    inner = math.asin((CHORD_Y + OUTLINE - CY) / inner_r)
    polygon(pen, arc(CX, CY, inner_r, inner, math.pi - inner))


def draw_arc(pen, _glyphs):
    a = math.asin((CHORD_Y - CY) / RADIUS)
    outer = arc(CX, CY, RADIUS, math.pi - a, a)
    inner = arc(CX, CY, RADIUS - OUTLINE, a, math.pi - a)
    polygon(pen, outer + inner)


def draw_up_to_bar(pen, glyphs):
    glyphs[ARROW_UP].draw(TransformPen(pen, (1, 0, 0, 0.87, 0, 0)))
    polygon(pen, rect(377, 1500 - STEM, 1166, 1500))


def draw_down_to_bar(pen, glyphs):
    glyphs[ARROW_DOWN].draw(TransformPen(pen, (1, 0, 0, 0.87, 0, 195)))
    polygon(pen, rect(377, 0, 1166, STEM))


def draw_triangle_down_to_bar(pen, _glyphs):
    # A stem, a solid triangular head pointing down, and the bar under it.
    cx, head_top, tip, half = ARROW_ADVANCE // 2, 820, STEM + 110, 420
    polygon(pen, rect(cx - STEM // 2, head_top, cx + STEM // 2, 1500))
    polygon(pen, [(cx - half, head_top), (cx, tip), (cx + half, head_top)][::-1])
    polygon(pen, rect(377, 0, 1166, STEM))


def draw_nw_se(pen, glyphs):
    # The left-right arrow turned a quarter turn less 45° about its centre.
    c, s = math.cos(-math.pi / 4), math.sin(-math.pi / 4)
    cx, cy = 772, 642
    glyphs[ARROW_BOTH].draw(TransformPen(pen, (c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy)))


DRAWN = {
    0x2B2D: ('uni2B2D', SHAPE_ADVANCE, draw_ellipse),  # horizontal ellipse (frame shape)
    0x2313: ('uni2313', SHAPE_ADVANCE, draw_segment),  # segment (arch frame shape)
    0x2312: ('uni2312', SHAPE_ADVANCE, draw_arc),  # arc (text warp)
    0x2912: ('uni2912', ARROW_ADVANCE, draw_up_to_bar),  # align top
    0x2913: ('uni2913', ARROW_ADVANCE, draw_down_to_bar),  # align bottom
    0x2921: ('uni2921', ARROW_ADVANCE, draw_nw_se),  # shrink into a frame
    0x2B73: ('uni2B73', ARROW_ADVANCE, draw_triangle_down_to_bar),  # save to Mine
}


def main(source: str, target: str) -> None:
    font = TTFont(source)
    options = subset.Options()
    options.name_IDs = ['*']
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[*FULLWIDTH.values(), ARROW_UP, ARROW_DOWN, ARROW_BOTH])
    subsetter.subset(font)

    em = font['head'].unitsPerEm
    cmap = font.getBestCmap()
    glyph_of = {narrow: cmap[narrow] for narrow in FULLWIDTH.values()}
    glyf = font['glyf']
    hmtx = font['hmtx']

    glyph_set = font.getGlyphSet()
    sources = {u: glyph_set[cmap[u]] for u in (ARROW_UP, ARROW_DOWN, ARROW_BOTH)}
    for code, (name, advance, draw) in DRAWN.items():
        pen = TTGlyphPen(glyph_set)
        draw(pen, sources)
        glyph = pen.glyph()
        glyph.recalcBounds(glyf)
        glyf[name] = glyph
        # Adding a glyph to the table also adds its name to the font's glyph order.
        hmtx[name] = (advance, glyph.xMin)

    for table in font['cmap'].tables:
        for wide, narrow in FULLWIDTH.items():
            table.cmap[wide] = glyph_of[narrow]
            table.cmap.pop(narrow, None)
        for u in (ARROW_UP, ARROW_DOWN, ARROW_BOTH):
            table.cmap.pop(u, None)
        for code, (name, _advance, _draw) in DRAWN.items():
            table.cmap[code] = name
    for narrow in FULLWIDTH.values():
        name = glyph_of[narrow]
        width, _lsb = hmtx[name]
        shift = (em - width) // 2
        glyph = glyf[name]
        glyph.coordinates.translate((shift, 0))
        glyph.recalcBounds(glyf)
        hmtx[name] = (em, glyph.xMin)
    font['hhea'].advanceWidthMax = max(font['hhea'].advanceWidthMax, em)

    names = font['name']
    for record in list(names.names):
        if record.nameID in (1, 4, 16):
            names.setName('Kalemo UI Extras', record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName('KalemoUIExtras', record.nameID, record.platformID, record.platEncID, record.langID)
    font.save(target)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
