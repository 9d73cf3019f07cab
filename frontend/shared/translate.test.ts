// @vitest-environment jsdom
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MESSAGES_VI } from './messages.vi';
import { LANG_STORAGE_KEY, fillPlaceholders, readLanguage, translateIn } from './translate';

const placeholders = (text: string) => [...text.matchAll(/\{[A-Za-z0-9_]+\}/g)].map((m) => m[0]);

describe('the Vietnamese table', () => {
  const rows = Object.entries(MESSAGES_VI);

  it('holds every row, each with a text', () => {
    expect(rows).toHaveLength(941);
    expect(rows.filter(([, vi]) => vi.trim() === '')).toEqual([]);
  });

  it('keeps the placeholders of every key, in their order', () => {
    const broken = rows.filter(([key, vi]) => placeholders(key).join() !== placeholders(vi).join());
    expect(broken).toEqual([]);
  });

  it('keeps the blanks that screens join pieces with', () => {
    const broken = rows.filter(
      ([key, vi]) => key.startsWith(' ') !== vi.startsWith(' ') || key.endsWith(' ') !== vi.endsWith(' '),
    );
    expect(broken).toEqual([]);
  });

  it.each([
    ['Close', 'Đóng'],
    ['Mine', 'Creative'],
    ['Settings · Resource libraries', 'Cài đặt'],
    ['Photos folder suffix', 'Ảnh'],
    ['Auto Design', 'Auto Design'],
    [' · {dpi} DPI · bleed {bleed}mm · sRGB', ' · {dpi} DPI · bleed {bleed}mm · sRGB'],
    ['Missing font "{name}" — using a fallback', 'Thiếu font "{name}" — đang dùng font thay thế'],
    ['{used}/{total} photos used', 'đã dùng {used}/{total} ảnh'],
    ['Delete “{name}” from Mine?', 'Xoá “{name}” khỏi Creative?'],
  ])('reads %j as %j', (key, vi) => {
    expect(MESSAGES_VI[key]).toBe(vi);
  });

  it.each([
    ['Edit in Photoshop', 'Edit in image editor', 'Sửa trong trình chỉnh ảnh'],
    [
      'Open the source PSD in Photoshop',
      'Open the source PSD in the image editor',
      'Mở file PSD gốc trong trình chỉnh ảnh để sửa',
    ],
    [
      'Client view — album slide show (Q)',
      'Client view — album slide show ({key})',
      'Chế độ khách — trình chiếu album ({key})',
    ],
    [
      'Anchor frame — other frames align to this one (G to clear)',
      'Anchor frame — other frames align to this one',
      'Khung neo — các khung khác căn theo khung này',
    ],
    [
      "HEIC/HEIF photos ({n}) can't be opened on Windows. Convert them to JPG first (Windows Photos, or the phone's export), then import.",
      "HEIC/HEIF photos ({n}) can't be opened. Convert them to JPG first (for example with the phone's export), then import.",
      'Ảnh HEIC/HEIF ({n} tấm) không mở được. Hãy chuyển sang JPG trước (ví dụ xuất JPG từ điện thoại) rồi nạp lại.',
    ],
    [
      'Keep the design of {n} spreads — only pour photos into their empty slots, in order.',
      'Keep the design of {n} spreads — their slots are filled with the photos again, in order.',
      'Giữ nguyên thiết kế {n} trang — rót lại ảnh vào các ô, theo thứ tự.',
    ],
  ])('rewords %j', (oldKey, newKey, vi) => {
    expect(MESSAGES_VI[oldKey]).toBeUndefined();
    expect(MESSAGES_VI[newKey]).toBe(vi);
  });

  it.each([
    ['{combo} is already used by {what}', '{combo} đã được dùng cho {what}'],
    ["Couldn't save the album: {err}", 'Không lưu được album: {err}'],
    ["{n} photos couldn't be imported: {names}", '{n} ảnh không nạp được: {names}'],
    ['Restore backup', 'Khôi phục bản sao lưu'],
    [
      'No layout template fits this album size, so nothing was designed.',
      'Không có mẫu layout nào hợp với khổ album này nên chưa dàn được trang nào.',
    ],
    [
      "{n} photos didn't fit the spreads and stay in the photo tray.",
      '{n} ảnh không vừa các spread và vẫn nằm trong khay ảnh.',
    ],
    [
      "⚠ {n} elements, typos or plates couldn't be read and are missing from the export:",
      '⚠ {n} element, typo hoặc lớp ảnh của layout không đọc được, bị thiếu trong bản xuất:',
    ],
  ])('has the added row %j', (key, vi) => {
    expect(MESSAGES_VI[key]).toBe(vi);
  });

  // A screen that passes a key the table lacks would show English in the
  // Vietnamese page; every literal key in the page's code must have its row.
  it('has a row for every literal key the page translates', () => {
    const root = join(__dirname, '..');
    const missing: string[] = [];
    for (const file of sourceFiles(root)) {
      const text = readFileSync(file, 'utf8');
      for (const key of literalKeys(text)) if (!(key in MESSAGES_VI)) missing.push(`${file}: ${key}`);
    }
    expect(missing).toEqual([]);
  });

  it.each([
    ["translate('Close')", ['Close']],
    ['translate("Couldn\'t save")', ["Couldn't save"]],
    ["translate(\n  'It\\'s {n}', { n })", ["It's {n}"]],
    ['translate(`Back`) + translate(`x ${y}`)', ['Back']],
    ['translate("a \\"b\\"")', ['a "b"']],
    ['translate(label)', []],
  ])('finds the literal keys of %j', (code, keys) => {
    expect(literalKeys(code)).toEqual(keys);
  });

  // Screens that show a fixed text must not write it in one language.
  it('has no Vietnamese text written straight into a screen attribute', () => {
    const root = join(__dirname, '..');
    const found: string[] = [];
    for (const file of sourceFiles(root).filter((f) => f.endsWith('.tsx'))) {
      const text = readFileSync(file, 'utf8');
      for (const m of text.matchAll(/\b(?:placeholder|title|aria-label|alt)="([^"]*)"/g)) {
        if (/[À-ỹ]/.test(m[1])) found.push(`${file}: ${m[1]}`);
      }
    }
    expect(found).toEqual([]);
  });
});

// The keys a source text passes to `translate` as literals: single- or
// double-quoted, or a template literal without substitutions.
function literalKeys(text: string): string[] {
  const keys: string[] = [];
  for (const m of text.matchAll(/\btranslate\(\s*(?:'((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)"|`((?:[^`\\$]|\\.)*)`)/g)) {
    keys.push((m[1] ?? m[2] ?? m[3]).replace(/\\(.)/g, '$1'));
  }
  return keys;
}

function sourceFiles(dir: string): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules' || name === 'dist' || name.startsWith('.')) continue;
    const full = join(dir, name);
    if (statSync(full).isDirectory()) out.push(...sourceFiles(full));
    else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) out.push(full);
  }
  return out;
}

describe('translate', () => {
  it.each([
    ['vi', 'Close', undefined, 'Đóng'],
    ['en', 'Close', undefined, 'Close'],
    ['vi', '{n} photos', { n: 3 }, '3 ảnh'],
    ['vi', '{n} photos', undefined, '{n} ảnh'],
    ['en', '{n} photos', { n: 2.5 }, '2.5 photos'],
    ['vi', 'Relinked {n} of {total} photos.', { n: 2 }, 'Đã nối lại 2/{total} ảnh.'],
    ['vi', 'Hello', undefined, 'Hello'],
    ['en', 'Hello', undefined, 'Hello'],
    ['vi', 'Hello {who}', { who: 'An' }, 'Hello An'],
  ] as const)('in %s gives %j with %j the text %j', (language, key, vars, expected) => {
    expect(translateIn(language, key, vars)).toBe(expected);
  });

  it('substitutes in one pass', () => {
    expect(fillPlaceholders('{a} and {b}', { a: '{b}', b: 'x' })).toBe('{b} and x');
    expect(fillPlaceholders('{toString} {constructor}', {})).toBe('{toString} {constructor}');
  });

  it.each([
    [null, 'vi'],
    ['vi', 'vi'],
    ['en', 'en'],
    ['fr', 'vi'],
    ['EN', 'vi'],
  ])('reads the language setting %j as %s', (stored, language) => {
    expect(readLanguage({ getItem: () => stored })).toBe(language);
  });

  it('counts a storage that throws as Vietnamese', () => {
    expect(
      readLanguage({
        getItem: () => {
          throw new Error('denied');
        },
      }),
    ).toBe('vi');
  });
});

describe('language fixed at load', () => {
  afterEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it('keeps the language read when the page loaded', async () => {
    localStorage.setItem(LANG_STORAGE_KEY, 'en');
    vi.resetModules();
    const first = await import('./translate');
    expect(first.translate('Close')).toBe('Close');
    localStorage.setItem(LANG_STORAGE_KEY, 'vi');
    expect(first.translate('Close')).toBe('Close');
    vi.resetModules();
    const reloaded = await import('./translate');
    expect(reloaded.translate('Close')).toBe('Đóng');
  });
});
