import { describe, expect, it } from 'vitest';
import { convertFileSrc } from './index';

// Runs in WebKitGTK, the engine the program ships with.
describe('in the page engine', () => {
  it('parses asset addresses back into the same local path', () => {
    const file = '/home/thợ ảnh/Cưới 2024/#01 a+b%.jpg';
    const url = new URL(convertFileSrc(file));
    expect(url.protocol).toBe('asset:');
    expect(url.host).toBe('localhost');
    expect(url.pathname.split('/').map(decodeURIComponent).join('/')).toBe(file);
  });

  it('has the first fallback font of every text installed', () => {
    const ctx = document.createElement('canvas').getContext('2d')!;
    const sample = 'Chúc mừng hạnh phúc — Kalemo';
    ctx.font = '40px monospace';
    const monospace = ctx.measureText(sample).width;
    ctx.font = '40px "EB Garamond", monospace';
    expect(ctx.measureText(sample).width).not.toBeCloseTo(monospace, 0);
  });
});
