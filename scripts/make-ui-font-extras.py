#!/usr/bin/env python3
"""Builds the small companion of the bundled UI font: the glyphs that page texts
use and DejaVu Sans Condensed lacks, drawn from DejaVu's own outlines so they
match. Needs fontTools (Debian: python3-fonttools); the result is committed.

Usage: scripts/make-ui-font-extras.py frontend/app/fonts/DejaVuSansCondensed.ttf frontend/app/fonts/KalemoUIExtras.ttf
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Fullwidth plus: the ASCII plus, centred in a full em.
FULLWIDTH = {0xFF0B: 0x2B}


def main(source: str, target: str) -> None:
    font = TTFont(source)
    options = subset.Options()
    options.name_IDs = ['*']
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=list(FULLWIDTH.values()))
    subsetter.subset(font)

    em = font['head'].unitsPerEm
    glyph_of = {narrow: font.getBestCmap()[narrow] for narrow in FULLWIDTH.values()}
    glyf = font['glyf']
    hmtx = font['hmtx']
    for table in font['cmap'].tables:
        for wide, narrow in FULLWIDTH.items():
            table.cmap[wide] = glyph_of[narrow]
            table.cmap.pop(narrow, None)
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
