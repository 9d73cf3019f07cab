// Text nodes drawn in WebKitGTK with the bundled font: where their ink lands.
import { act } from 'react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { colorDragActive } from '../../album/colorDrag';
import { loadFontsForMeasuring } from '../../render/fonts';
import { useFonts } from '../../shared/fontStore';
import { AddedTextNode, TemplateTextNode, TextCoverPatch, type AddedTextNodeProps } from './TextNodes';
import { pictureUri, solidUri, testStage } from './testStage';

// The bundled font, read by address (not imported), as the text engine's own tests do.
const regularUrl = new URL('../../app/fonts/DejaVuSansCondensed.ttf', import.meta.url).href;
const FONT = 'Kalemo Test Sans';
const view = testStage(300, 200);

beforeAll(async () => {
  document.fonts.add(new FontFace(FONT, `url(${regularUrl})`));
  await loadFontsForMeasuring([FONT]);
});

// The bounding box of every pixel with ink, and the top ink row of a column range.
function ink() {
  const canvas = view.stage.toCanvas({ pixelRatio: 1 });
  const { data, width, height } = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height);
  let left = width;
  let right = -1;
  let top = height;
  let bottom = -1;
  const topOf = (from: number, to: number) => {
    for (let y = 0; y < height; y += 1)
      for (let x = from; x <= to; x += 1) if (data[(y * width + x) * 4 + 3] > 128) return y;
    return -1;
  };
  for (let y = 0; y < height; y += 1)
    for (let x = 0; x < width; x += 1)
      if (data[(y * width + x) * 4 + 3] > 128) {
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
  return { left, right, top, bottom, w: right - left + 1, h: bottom - top + 1, topOf };
}

const text = (props: Partial<AddedTextNodeProps>) =>
  view.render(
    <AddedTextNode x={20} y={20} w={260} fs={20} lines={1} content="HHHHHH" font={FONT} color="#000" {...props} />,
  );

describe('added texts on the canvas', () => {
  it('draws a plain line wide and low', async () => {
    await text({});
    await view.until(() => expect(ink().w).toBeGreaterThan(60));
    const box = ink();
    expect(box.w).toBeGreaterThan(3 * box.h);
    // A single line is centred in its box.
    expect(Math.abs((box.left + box.right) / 2 - 150)).toBeLessThan(4);
  });

  it('stands a vertical text one letter per line', async () => {
    await text({ vertical: true, content: 'HHHH' });
    await view.until(() => expect(ink().h).toBeGreaterThan(60));
    const box = ink();
    expect(box.h).toBeGreaterThan(3 * box.w);
    expect(Math.abs((box.left + box.right) / 2 - 150)).toBeLessThan(6);
  });

  it('bends an arc text with its middle above its ends, and draws a tiny bend straight', async () => {
    await text({ content: 'HHHHHHHHHHHH', warp: { style: 'arc', bend: 80 } });
    await view.until(() => expect(ink().w).toBeGreaterThan(60));
    let box = ink();
    const middleTop = box.topOf(Math.round((box.left + box.right) / 2) - 3, Math.round((box.left + box.right) / 2) + 3);
    const endTop = box.topOf(box.left, box.left + 6);
    expect(endTop - middleTop).toBeGreaterThan(15);

    await text({ content: 'HHHHHHHHHHHH', warp: { style: 'arc', bend: 0.5 } });
    await view.until(() => expect(ink().h).toBeLessThan(25));
    box = ink();
    expect(Math.abs(box.topOf(box.left, box.left + 6) - box.topOf(box.right - 6, box.right))).toBeLessThanOrEqual(1);
  });

  it('lays rich runs out piece by piece in their own colours', async () => {
    await text({
      content: 'HHH HHH',
      runs: [
        { text: 'HHH ', color: '#ff0000' },
        { text: 'HHH', color: '#0000ff' },
      ],
    });
    await view.until(() => expect(ink().w).toBeGreaterThan(40));
    const box = ink();
    const canvas = view.stage.toCanvas({ pixelRatio: 1 });
    const colourAt = (x: number) => {
      const { data } = canvas.getContext('2d')!.getImageData(x, box.top, 1, box.h);
      for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 200) return [data[i], data[i + 2]];
      return null;
    };
    const reds = [...Array(box.w).keys()].map((k) => colourAt(box.left + k)).filter((c) => c && c[0] > 200);
    const blues = [...Array(box.w).keys()].map((k) => colourAt(box.left + k)).filter((c) => c && c[1] > 200);
    expect(reds.length).toBeGreaterThan(5);
    expect(blues.length).toBeGreaterThan(5);
  });

  it('draws a text whose font is missing with the fallback fonts and reports it once the fonts have settled', async () => {
    const onFontFallback = vi.fn();
    await text({ font: 'No Such Family Anywhere', onFontFallback });
    await view.until(() => expect(ink().w).toBeGreaterThan(60));
    // While the album's fonts are still on their way, a family is not called missing.
    expect(onFontFallback).not.toHaveBeenCalled();
    act(() => useFonts.getState().markMeasured());
    await view.until(() => expect(onFontFallback).toHaveBeenCalledWith('No Such Family Anywhere'));
    const reported = vi.fn();
    await text({ onFontFallback: reported });
    expect(reported).not.toHaveBeenCalled();
  });
});

describe('template texts', () => {
  const px = { x: 40, y: 40, w: 120, h: 40 };
  const baked = solidUri(12, 4, 'rgb(0,0,0)');

  it('shows the baked picture, tinted, until the text is edited in a way the picture cannot show', async () => {
    await view.render(
      <TemplateTextNode
        px={px}
        fs={20}
        lines={1}
        content="HHH"
        font={FONT}
        color="#000"
        bakedSrc={baked}
        bakedPx={{ x: 50, y: 50, w: 60, h: 20 }}
        origin={{ x: 40, y: 40 }}
        bakedFull
        bakedTint="#00ff00"
      />,
    );
    await view.until(() => expect(view.pixel(80, 60)).toEqual([0, 255, 0, 255]));
    expect(view.pixel(45, 45)[3]).toBe(0);
    await view.render(
      <TemplateTextNode
        px={px}
        ed={{ deleted: true }}
        fs={20}
        lines={1}
        content="HHH"
        font={FONT}
        color="#000"
        bakedSrc={baked}
      />,
    );
    await view.until(() => expect(ink().right).toBe(-1));
  });

  it('moves the baked picture with the text: drawn by the offset between the text box and its origin', async () => {
    // The text moved 100 px right and 50 down from its template place.
    await view.render(
      <TemplateTextNode
        px={{ x: 140, y: 90, w: 120, h: 40 }}
        ed={{ dx: 0.5, dy: 0.25 }}
        fs={20}
        lines={1}
        content="HHH"
        font={FONT}
        color="#000"
        bakedSrc={baked}
        bakedPx={{ x: 50, y: 50, w: 60, h: 20 }}
        origin={{ x: 40, y: 40 }}
        bakedFull
        bakedTint="#00ff00"
      />,
    );
    await view.until(() => expect(view.pixel(180, 110)).toEqual([0, 255, 0, 255]));
    // Nothing is left at the template place.
    expect(view.pixel(80, 60)[3]).toBe(0);
  });

  it('reports the lift off its plate and the move inside one gesture, so they are one undo step', async () => {
    const inGesture: string[] = [];
    const onDragBegin = vi.fn(() => void inGesture.push(`begin ${colorDragActive()}`));
    const onMoved = vi.fn((x: number, y: number) => void inGesture.push(`moved ${colorDragActive()} ${x} ${y}`));
    await view.render(
      <TemplateTextNode
        px={px}
        fs={20}
        lines={1}
        content="HHH"
        font={FONT}
        color="#000"
        bakedSrc={baked}
        bakedPx={{ x: 50, y: 50, w: 60, h: 20 }}
        origin={{ x: 40, y: 40 }}
        bakedFull={false}
        pageW={300}
        pageH={200}
        onDragBegin={onDragBegin}
        onMoved={onMoved}
      />,
    );
    const rect = view.stage.container().getBoundingClientRect();
    const at = (type: string, x: number, y: number, target: EventTarget) =>
      act(
        async () =>
          void target.dispatchEvent(
            new MouseEvent(type, { bubbles: true, cancelable: true, clientX: rect.left + x, clientY: rect.top + y }),
          ),
      );
    await at('mousedown', 60, 60, view.stage.content);
    for (let i = 1; i <= 4; i++) await at('mousemove', 60 + 5 * i, 60 + 2 * i, window);
    await at('mouseup', 80, 68, window);
    expect(inGesture).toEqual(['begin true', 'moved true 60 48']);
    expect(colorDragActive()).toBe(false);
  });

  it('draws live text for an edit without a picture', async () => {
    await view.render(
      <TemplateTextNode px={px} ed={{ content: 'HHH' }} fs={20} lines={1} content="HHH" font={FONT} color="#000" />,
    );
    await view.until(() => expect(ink().w).toBeGreaterThan(20));
    expect(ink().left).toBeGreaterThanOrEqual(40);
  });
});

describe('the cover patch', () => {
  // A plate coloured (200, 180, 160) with a dark text band in its middle.
  const plate = pictureUri(100, 50, (ctx) => {
    ctx.fillStyle = 'rgb(200,180,160)';
    ctx.fillRect(0, 0, 100, 50);
    ctx.fillStyle = '#000';
    ctx.fillRect(30, 20, 40, 10);
  });
  const nbox = { x: 0.3, y: 0.4, w: 0.4, h: 0.2 };
  const coverPx = { x: 90, y: 80, w: 120, h: 40 };

  it('hides the text in the colour around it on the plate, a little beyond its box', async () => {
    await view.render(<TextCoverPatch bgUrl={plate} nbox={nbox} coverPx={coverPx} fs={20} />);
    await view.until(() => expect(view.pixel(150, 100)).toEqual([200, 180, 160, 255]));
    // Grown by 0.04 × 120 + 0.12 × 20 = 7.2 each side.
    expect(view.pixel(84, 100)[3]).toBe(255);
    expect(view.pixel(81, 100)[3]).toBe(0);
  });

  it('takes the given colour when there is one', async () => {
    await view.render(<TextCoverPatch bgUrl={plate} nbox={nbox} coverPx={coverPx} fs={20} fillColor="#123456" />);
    await view.until(() => expect(view.pixel(150, 100)).toEqual([0x12, 0x34, 0x56, 255]));
  });
});
