// The text layout in the engine the program ships with, measuring the bundled
// fonts: widths, wrapping, ink fit, vertical and arc text must hold for the
// glyphs WebKitGTK really draws.
import { beforeAll, describe, expect, it } from 'vitest';
import { arcTextLayout } from './arcText';
import { cssFont, fontStyleOf } from '../album/fontStack';
import { loadFontsForMeasuring } from './fonts';
import { countWrappedLines, inkFitFontSize, maxLineWidth, textMeasurer, verticalText } from '../album/measure';
import { templateTextImageLayout } from './nodeText';
import { layoutRuns, runsHeight } from './runLayout';

// The page's bundled font files (served as files, not imported as modules).
const regularUrl = new URL('../app/fonts/DejaVuSansCondensed.ttf', import.meta.url).href;
const boldUrl = new URL('../app/fonts/DejaVuSansCondensed-Bold.ttf', import.meta.url).href;
// A family name no system font has, so only the bundled faces can answer to it.
const FONT = 'Kalemo Bundled Test';
const TEXT = 'Kỷ niệm ngày cưới của chúng mình';

beforeAll(async () => {
  document.fonts.add(new FontFace(FONT, `url(${regularUrl})`, { weight: '400' }));
  document.fonts.add(new FontFace(FONT, `url(${boldUrl})`, { weight: '700' }));
  await loadFontsForMeasuring([FONT]);
});

function measure(text: string, font: string) {
  const m = textMeasurer()!;
  m.font = font;
  return m.measureText(text);
}

describe('the bundled fonts', () => {
  it('are loaded before measuring and measured by their family, not the fallback', () => {
    expect(document.fonts.check(`40px "${FONT}"`)).toBe(true);
    expect(document.fonts.check(`bold 40px "${FONT}"`)).toBe(true);
    const bundled = maxLineWidth(TEXT, FONT, 40);
    expect(bundled).toBeGreaterThan(0);
    expect(bundled).toBe(measure(TEXT, `40px "${FONT}"`).width);
    expect(bundled).not.toBe(maxLineWidth(TEXT, 'No Such Family', 40));
    expect(measure(TEXT, cssFont(FONT, 40, 'bold')).width).toBeGreaterThan(bundled);
  });
});

describe('wrapping', () => {
  it('breaks exactly where the measured words stop fitting', () => {
    const words = TEXT.split(' ');
    const whole = maxLineWidth(TEXT, FONT, 30);
    expect(countWrappedLines(TEXT, FONT, 30, 0, whole)).toBe(1);
    expect(countWrappedLines(TEXT, FONT, 30, 0, whole - 0.5)).toBe(2);
    // every word alone on its line; a word wider than the width still takes one line
    expect(countWrappedLines(TEXT, FONT, 30, 0, 1)).toBe(words.length);
    // the first two words fit, the third does not
    const two = maxLineWidth(words.slice(0, 2).join(' '), FONT, 30);
    const lines = countWrappedLines(`${words[0]} ${words[1]} ${words[2]}`, FONT, 30, 0, two);
    expect(lines).toBe(2);
  });

  it('lays mixed runs out inside the box, bold pieces at their bold width', () => {
    const runs = [
      { text: 'Kỷ niệm ', bold: true },
      { text: 'ngày cưới ', sizeFrac: 0.05, color: '#aa0000' },
      { text: 'của chúng mình — mãi mãi bên nhau', italic: true },
    ];
    const boxW = 260;
    const pieces = layoutRuns(runs, {
      boxW,
      baseFs: 24,
      pageH: 1000,
      baseFont: FONT,
      baseColor: '#222222',
      lineHeight: 1.2,
      align: 'center',
      wrap: true,
    });
    const lines = new Map<number, typeof pieces>();
    for (const p of pieces) lines.set(p.y, [...(lines.get(p.y) ?? []), p]);
    expect(lines.size).toBeGreaterThan(1);
    // every piece is as wide as WebKit measures it in its own size and style
    for (const p of pieces)
      expect(p.w).toBe(measure(p.text, cssFont(p.font, p.fs, fontStyleOf(p.bold, p.italic))).width);
    for (const line of lines.values()) {
      const last = line[line.length - 1];
      const inkRight =
        last.x + measure(last.text.trimEnd(), cssFont(last.font, last.fs, fontStyleOf(last.bold, last.italic))).width;
      // inside the box, and centred on it without the trailing blank
      expect(inkRight).toBeLessThanOrEqual(boxW + 0.01);
      expect(line[0].x).toBeCloseTo(boxW - inkRight, 0);
    }
    expect(
      pieces
        .map((p) => p.text)
        .join('')
        .replace(/ /g, ''),
    ).toBe(
      runs
        .map((r) => r.text)
        .join('')
        .replace(/ /g, ''),
    );
    const kỷ = pieces[0];
    expect(kỷ.text).toBe('Kỷ ');
    expect(kỷ.w).toBe(measure('Kỷ ', cssFont(FONT, 24, 'bold')).width);
    expect(pieces[1].x).toBeCloseTo(kỷ.x + kỷ.w);
    const heights = [...lines.values()].map((line) => Math.max(24, ...line.map((p) => p.fs)) * 1.2);
    expect(heights[0]).toBeCloseTo(60);
    expect(runsHeight(pieces)).toBeCloseTo(heights.reduce((a, b) => a + b, 0));
  });
});

describe('ink fit', () => {
  it.each([
    ['Hạnh phúc', 0],
    ['Mãi bên nhau\nYêu', 0.05],
  ])('sizes %j so its widest line’s ink spans the width (tracking %s)', (text, tracking) => {
    const width = 300;
    const size = inkFitFontSize(text, FONT, width, tracking);
    expect(size).toBeGreaterThan(10);
    const inks = text.split('\n').map((line) => {
      const g = measure(line, cssFont(FONT, size));
      return g.actualBoundingBoxLeft + g.actualBoundingBoxRight + tracking * size * ([...line].length - 1);
    });
    // within 1 %: hinting keeps glyph ink from scaling exactly with the size
    expect(Math.abs(Math.max(...inks) - width) / width).toBeLessThan(0.01);
  });
});

describe('vertical text', () => {
  it('stacks one glyph per line, as wide as the widest glyph', () => {
    const vertical = verticalText('Yêu\nEm');
    expect(vertical.split('\n')).toEqual(['Y', 'ê', 'u', '', 'E', 'm']);
    const widest = Math.max(...['Y', 'ê', 'u', 'E', 'm'].map((g) => measure(g, cssFont(FONT, 40)).width));
    expect(maxLineWidth(vertical, FONT, 40)).toBe(widest);
    expect(countWrappedLines(vertical, FONT, 40, 0, widest)).toBe(6);
  });
});

describe('arc text', () => {
  it.each([60, -60, 100])('bends each line along an arc as long as its text (bend %s)', (bend) => {
    const lines = ['Kỷ niệm ngày cưới', 'mãi bên nhau'];
    const fs = 28;
    const lineWidths = lines.map((line) => maxLineWidth(line, FONT, fs));
    const L = arcTextLayout({ lineWidths, boxW: 200, fs, lh: fs * 1.2, bend });
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    document.body.append(svg);
    try {
      L.lines.forEach((line, k) => {
        const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
        path.setAttribute('d', line.d);
        svg.append(path);
        expect(line.length).toBe(lineWidths[k]);
        // the arc really is as long as the line it carries (to the rounding of its numbers)
        expect(path.getTotalLength()).toBeCloseTo(lineWidths[k], -0.3);
        const box = path.getBBox();
        expect(box.x).toBeGreaterThanOrEqual(-0.01);
        expect(box.y).toBeGreaterThanOrEqual(-0.01);
        expect(box.x + box.width).toBeLessThanOrEqual(L.width + 0.01);
        expect(box.y + box.height).toBeLessThanOrEqual(L.height + 0.01);
      });
      // the middle of the arcs is the layout's centre
      expect(L.centerX).toBeCloseTo(L.width / 2, 1);
    } finally {
      svg.remove();
    }
  });
});

describe('alignment with a text image', () => {
  const text = { x: 0.1, y: 0.1, w: 0.4, h: 0.1, content: 'Hạnh phúc', img: { x: 0.12, y: 0.11, w: 0.3, h: 0.06 } };
  const options = { font: FONT, fs: 40, letterSpacing: 0, lineHeight: 1.2, align: 'left', W: 1000, H: 1000 };

  it('puts the ink where the image box lies, following the box pixel for pixel', () => {
    const at = templateTextImageLayout(text, options);
    // the ink starts actualBoundingBoxLeft left of the pen; it must land on
    // the image box's left edge, 20 px into the text box
    const g = measure(text.content, cssFont(FONT, 40));
    expect(at.dx).toBeCloseTo(20 + g.actualBoundingBoxLeft, 6);
    const moved = templateTextImageLayout({ ...text, img: { ...text.img, x: 0.13, y: 0.12 } }, options);
    expect(moved.dx - at.dx).toBeCloseTo(10);
    expect(moved.dy - at.dy).toBeCloseTo(10);
  });

  it('gives no offset while the font is registered but not loaded', () => {
    document.fonts.add(new FontFace('Kalemo Never Loaded', `url(${regularUrl})`));
    expect(document.fonts.check('40px "Kalemo Never Loaded"')).toBe(false);
    expect(templateTextImageLayout(text, { ...options, font: 'Kalemo Never Loaded' })).toEqual({ dx: 0, dy: 0 });
  });
});
