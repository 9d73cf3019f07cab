// Typos and elements drawn in WebKitGTK, with their placeholders when a
// picture is missing, read back as pixels.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { clearElementImageCache } from '../../shared/commands';
import type { ElementRef, TypoRef } from '../../album/model';
import { ElementNode, TypoNode, type LoadedTypo } from './DecorNodes';
import { near, solidUri, testStage } from './testStage';

const view = testStage(200, 100);
let host: MemoryHost;
const BLUE = [0, 0, 255, 255];
const PLACEHOLDER = [110, 118, 255];
const blue = solidUri(10, 5, 'rgb(0,0,255)');
const broken = 'data:image/png;base64,bm90IGFuIGltYWdl';

beforeEach(() => {
  clearElementImageCache();
  host = installMemoryHost();
});
afterEach(() => host.reset());

// A 100 × 50 box at (20, 20) on the 200 × 100 stage.
const pt = (more: Partial<TypoRef> = {}): TypoRef => ({
  id: 'ty_1',
  typoId: 'kho/t1',
  x: 0.1,
  y: 0.2,
  w: 0.5,
  color: null,
  ...more,
});
const pe = (more: Partial<ElementRef> = {}): ElementRef => ({
  id: 'el_1',
  elementId: 'kho/e1',
  x: 0.1,
  y: 0.2,
  w: 0.5,
  ratioWH: 2,
  ...more,
});

const isPlaceholder = (px: number[]) => px[3] > 0 && px[3] < 80 && near(px.slice(0, 3), PLACEHOLDER, 40);

describe('typos', () => {
  const typo: LoadedTypo = {
    id: 'kho/t1',
    ratioWH: 2,
    deco: blue,
    texts: [{ x: 0, y: 0.6, w: 1, h: 0.4, content: 'HHHH', color: '#ff0000' }],
  };

  it('draws the decoration and its texts live in the flood colour', async () => {
    await view.render(<TypoNode typo={typo} pt={pt({ color: '#00ff00' })} stageW={200} stageH={100} />);
    await view.until(() => expect(view.pixel(30, 25)).toEqual(BLUE));
    // Some ink of the texts in the lower part of the box, green over the blue decoration.
    const canvas = view.stage.toCanvas({ pixelRatio: 1 });
    const { data } = canvas.getContext('2d')!.getImageData(20, 52, 100, 18);
    let green = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i + 1] > 200 && data[i + 2] < 60) green += 1;
    expect(green).toBeGreaterThan(20);
  });

  it('asks for the pictures it lacks, and draws only its box for a part without a picture', async () => {
    const onNeedImages = vi.fn();
    await view.render(
      <TypoNode
        typo={{ id: 'kho/t1', ratioWH: 2, decoPath: '/t/deco.png' }}
        pt={pt()}
        stageW={200}
        stageH={100}
        onNeedImages={onNeedImages}
      />,
    );
    expect(onNeedImages).toHaveBeenCalledWith('whole');
    await view.render(
      <TypoNode typo={typo} pt={pt({ part: 'e0' })} stageW={200} stageH={100} onNeedImages={onNeedImages} />,
    );
    expect(onNeedImages).toHaveBeenCalledTimes(1);
    expect(view.pixel(60, 40)[3]).toBe(0);
  });

  it('draws a placeholder where its picture cannot be loaded', async () => {
    await view.render(
      <TypoNode typo={{ id: 'kho/t1', ratioWH: 2, deco: broken }} pt={pt()} stageW={200} stageH={100} />,
    );
    await view.until(() => expect(isPlaceholder(view.pixel(60, 40))).toBe(true));
  });
});

describe('elements', () => {
  it('draws its picture over its box', async () => {
    await view.render(<ElementNode element={{ src: blue }} pe={pe()} stageW={200} stageH={100} />);
    await view.until(() => expect(view.pixel(60, 40)).toEqual(BLUE));
    expect(view.pixel(125, 40)[3]).toBe(0);
  });

  it('draws a vector shape with its fill', async () => {
    const vector = { shape: 'ellipse' as const, fill: '#ff0000', stroke: null, strokeFrac: 0, radiusFrac: 0 };
    await view.render(<ElementNode pe={pe({ vector })} stageW={200} stageH={100} />);
    await view.until(() => expect(view.pixel(70, 45)).toEqual([255, 0, 0, 255]));
    expect(view.pixel(21, 21)[3]).toBe(0);
  });

  it.each([
    ['a picture that fails to load', { src: broken }],
    ['an inline picture whose file cannot be read', { srcPath: '/gone/star.png' }],
    ['an element the library does not have', {}],
  ])('draws a placeholder for %s', async (_name, more) => {
    host.handle('read_element_image', () => {
      throw new Error('Không đọc được');
    });
    await view.render(<ElementNode element={null} pe={pe(more)} stageW={200} stageH={100} />);
    await view.until(() => expect(isPlaceholder(view.pixel(60, 40))).toBe(true));
  });
});
