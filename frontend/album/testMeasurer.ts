// A measurer for unit tests, with metrics simple enough to work out by hand:
// at size s every character advances s/2 (a blank s/4), bold ones 1.2 times
// that; the ink starts 0.05 s right of the origin and ends 0.05 s before the
// advance; glyphs rise 0.7 s, the font box 0.8 s up and 0.2 s down.

import type { MeasuredText, TextMeasurer } from './measure';

export class FakeMeasurer implements TextMeasurer {
  font = '10px serif';
  readonly fonts: string[] = [];

  get size(): number {
    return Number(/([\d.]+)px/.exec(this.font)?.[1] ?? 10);
  }

  measureText(text: string): MeasuredText {
    this.fonts.push(this.font);
    const s = this.size;
    const weight = /\bbold\b/.test(this.font) ? 1.2 : 1;
    let width = 0;
    for (const ch of text) width += (ch === ' ' ? s / 4 : s / 2) * weight;
    return {
      width,
      actualBoundingBoxLeft: text ? -0.05 * s : 0,
      actualBoundingBoxRight: text ? width - 0.05 * s : 0,
      actualBoundingBoxAscent: 0.7 * s,
      actualBoundingBoxDescent: 0,
      fontBoundingBoxAscent: 0.8 * s,
      fontBoundingBoxDescent: 0.2 * s,
    };
  }
}
