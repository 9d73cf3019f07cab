import { describe, expect, it } from 'vitest';
import {
  DEFAULT_SHAPE_STYLE,
  nextShapeKind,
  shapeClip,
  vectorShapeProps,
  type ClipPath,
  type PathSink,
} from './shapes';

// Records the path calls an outline makes.
function recorder() {
  const calls: [string, ...number[]][] = [];
  const ctx = new Proxy({} as PathSink & { beginPath(): void; fillStrokeShape(): void }, {
    get:
      (_t, name: string) =>
      (...args: number[]) =>
        calls.push([name, ...args]),
  });
  return { ctx, calls };
}

const box = { x: 10, y: 20, w: 100, h: 40 };

describe('shapeClip', () => {
  it.each([
    ['rect', 0.4],
    ['rect', 0],
    ['unknown', 0.5],
  ])('gives %s with radius %s the plain rectangle', (kind, radius) => {
    expect(shapeClip(kind, box, radius)).toEqual({ clipX: 10, clipY: 20, clipWidth: 100, clipHeight: 40 });
  });

  it.each([
    ['rounded', 0, 4.8],
    ['rounded', 10, 10],
    ['rect', 6, 6],
    ['rect', 500, 20],
  ])('rounds %s (radius %s) with corners of %s', (kind, radius, corner) => {
    const { ctx, calls } = recorder();
    (shapeClip(kind, box, radius) as ClipPath)(ctx);
    const arcs = calls.filter((c) => c[0] === 'arcTo');
    expect(arcs).toHaveLength(4);
    for (const a of arcs) expect(a[5]).toBeCloseTo(corner);
    expect(calls[0]).toEqual(['moveTo', 10 + corner, 20]);
  });

  it('draws a circle of the shorter side, centred', () => {
    const { ctx, calls } = recorder();
    (shapeClip('circle', box, 3) as ClipPath)(ctx);
    expect(calls[0]).toEqual(['arc', 60, 40, 20, 0, Math.PI * 2]);
  });

  it.each([
    [
      'hexagon',
      [
        [35, 20],
        [85, 20],
        [110, 40],
        [85, 60],
        [35, 60],
        [10, 40],
      ],
    ],
    [
      'diamond',
      [
        [60, 20],
        [110, 40],
        [60, 60],
        [10, 40],
      ],
    ],
  ])('draws the corners of a %s', (kind, corners) => {
    const { ctx, calls } = recorder();
    (shapeClip(kind as string, box) as ClipPath)(ctx);
    expect(calls.filter((c) => c[0] === 'moveTo' || c[0] === 'lineTo').map((c) => c.slice(1))).toEqual(corners);
    expect(calls.at(-1)).toEqual(['closePath']);
  });

  it('raises an arch of half the width from the bottom corners', () => {
    const { ctx, calls } = recorder();
    (shapeClip('arch', { x: 0, y: 0, w: 100, h: 80 }) as ClipPath)(ctx);
    expect(calls.slice(0, 4)).toEqual([
      ['moveTo', 0, 80],
      ['lineTo', 0, 50],
      ['arc', 50, 50, 50, Math.PI, 0],
      ['lineTo', 100, 80],
    ]);
  });

  it('steps the shape tool through the kinds and wraps', () => {
    expect(nextShapeKind('rect')).toBe('rounded');
    expect(nextShapeKind('diamond')).toBe('rect');
  });
});

describe('vectorShapeProps', () => {
  it.each([
    [{ stroke: '#000000', strokeFrac: 0.0001 }, 1000, 0.5],
    [{ stroke: '#000000', strokeFrac: 0.003 }, 1000, 3],
    [{ stroke: null, strokeFrac: 0.003 }, 1000, 0],
  ])('strokes %j on a %s px spread %s px wide', (style, height, width) => {
    const props = vectorShapeProps({ ...DEFAULT_SHAPE_STYLE, ...style }, 50, 30, height);
    expect(props.strokeWidth).toBe(width);
    expect(props.stroke).toBe(style.stroke ?? undefined);
    expect(props.strokeScaleEnabled).toBe(false);
  });

  it('hits the whole box, whatever the outline', () => {
    const { ctx, calls } = recorder();
    vectorShapeProps({ ...DEFAULT_SHAPE_STYLE, shape: 'heart' }, 50, 30, 800).hitFunc(ctx, null);
    expect(calls.map((c) => c[0])).toEqual(['beginPath', 'rect', 'closePath', 'fillStrokeShape']);
    expect(calls[1]).toEqual(['rect', 0, 0, 50, 30]);
  });

  it('clamps the corner radius to half the shorter side', () => {
    const { ctx, calls } = recorder();
    vectorShapeProps({ ...DEFAULT_SHAPE_STYLE, radiusFrac: 2 }, 50, 30, 800).sceneFunc(ctx, null);
    expect(calls.filter((c) => c[0] === 'arcTo').every((c) => c[5] === 15)).toBe(true);
  });
});
