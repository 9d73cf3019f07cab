// Every character the page shows has a glyph in the fonts it ships: the message table
// and the literal texts and glyphs of the page's own code, drawn by DejaVu or by the
// companion over the range the page hands to it. A character no shipped font has
// shows as an empty box on a machine with no emoji or symbol font.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { MESSAGES_VI } from '../shared/messages.vi';

const PAGE = path.resolve(__dirname, '..');
const FONTS = path.join(PAGE, 'app', 'fonts');

/** The code points a TrueType font maps, from its cmap's format 4 and 12 subtables. */
function mappedCodePoints(file: string): Set<number> {
  const data = readFileSync(file);
  const tables = data.readUInt16BE(4);
  let cmap = -1;
  for (let i = 0; i < tables; i++) {
    const record = 12 + 16 * i;
    if (data.toString('latin1', record, record + 4) === 'cmap') cmap = data.readUInt32BE(record + 8);
  }
  expect(cmap, file).toBeGreaterThan(0);
  const mapped = new Set<number>();
  const subtables = data.readUInt16BE(cmap + 2);
  for (let i = 0; i < subtables; i++) {
    const at = cmap + data.readUInt32BE(cmap + 4 + 8 * i + 4);
    const format = data.readUInt16BE(at);
    if (format === 4) {
      const segments = data.readUInt16BE(at + 6) / 2;
      const ends = at + 14;
      const starts = ends + 2 * segments + 2;
      const deltas = starts + 2 * segments;
      const offsets = deltas + 2 * segments;
      for (let s = 0; s < segments; s++) {
        const start = data.readUInt16BE(starts + 2 * s);
        const end = data.readUInt16BE(ends + 2 * s);
        const delta = data.readUInt16BE(deltas + 2 * s);
        const offset = data.readUInt16BE(offsets + 2 * s);
        for (let c = start; c <= end && c !== 0xffff; c++) {
          const indexed = offset === 0 ? c : data.readUInt16BE(offsets + 2 * s + offset + 2 * (c - start));
          // Glyph 0 is the font's "missing" box.
          if (indexed !== 0 && (indexed + delta) % 0x10000 !== 0) mapped.add(c);
        }
      }
    } else if (format === 12) {
      const groups = data.readUInt32BE(at + 12);
      for (let g = 0; g < groups; g++) {
        const group = at + 16 + 12 * g;
        for (let c = data.readUInt32BE(group); c <= data.readUInt32BE(group + 4); c++) mapped.add(c);
      }
    }
  }
  return mapped;
}

/** The code points of the companion face's `unicode-range` in the page's style sheet. */
function companionRange(): (c: number) => boolean {
  const css = readFileSync(path.join(PAGE, 'app', 'frame.css'), 'utf8');
  const face = /@font-face\s*{[^}]*KalemoUIExtras\.ttf[^}]*}/.exec(css)?.[0] ?? '';
  const ranges = (/unicode-range:\s*([^;]+);/.exec(face)?.[1] ?? '').split(',').map((part) => {
    const [from, to = from] = part.trim().replace(/^U\+/i, '').split('-');
    return [parseInt(from, 16), parseInt(to, 16)] as const;
  });
  return (c) => ranges.some(([from, to]) => c >= from && c <= to);
}

function pageSources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return ['node_modules', 'dist', 'test'].includes(entry.name) ? [] : pageSources(full);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

/** The string, template and JSX texts of a source file, as the page gets them. */
function literalTexts(file: string): string[] {
  const source = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const texts: string[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isStringLiteralLike(node) || ts.isTemplateLiteralToken(node) || ts.isJsxText(node)) texts.push(node.text);
    ts.forEachChild(node, visit);
  };
  visit(source);
  return texts;
}

// Characters that take no glyph of their own: controls, joiners and marks of direction.
const INVISIBLE = /[\p{Cc}\p{Cf}]/u;

function unshownCharacters(texts: Iterable<[where: string, text: string]>): string[] {
  const regular = mappedCodePoints(path.join(FONTS, 'DejaVuSansCondensed.ttf'));
  const companion = mappedCodePoints(path.join(FONTS, 'KalemoUIExtras.ttf'));
  const handed = companionRange();
  const missing = new Set<string>();
  for (const [where, text] of texts)
    for (const ch of text) {
      const c = ch.codePointAt(0)!;
      if (c < 0x80 || INVISIBLE.test(ch) || regular.has(c) || (handed(c) && companion.has(c))) continue;
      missing.add(`U+${c.toString(16).toUpperCase().padStart(4, '0')} ${ch} in ${path.relative(PAGE, where)}`);
    }
  return [...missing].sort();
}

describe('the glyphs of the page', () => {
  it('every text of the message table, English and Vietnamese, has a glyph in the shipped fonts', () => {
    const table = path.join(PAGE, 'shared', 'messages.vi.ts');
    expect(
      unshownCharacters(
        Object.entries(MESSAGES_VI).flatMap(([en, vi]) => [
          [table, en] as [string, string],
          [table, vi] as [string, string],
        ]),
      ),
    ).toEqual([]);
  });

  // Parses every source file of the page: seconds of work alone, more on a loaded two-core machine.
  it("every literal text and glyph of the page's code has a glyph in the shipped fonts", { timeout: 60_000 }, () => {
    const files = pageSources(PAGE);
    expect(files.length).toBeGreaterThan(50);
    expect(
      unshownCharacters(files.flatMap((file) => literalTexts(file).map((text): [string, string] => [file, text]))),
    ).toEqual([]);
  });
});
