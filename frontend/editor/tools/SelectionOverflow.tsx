// Handles that stick out of the visible stage are cut off by the canvas. This
// overlay draws the outline of such a transformer and its outside anchors
// over the scroll area, and a press on one of those anchors is handed to the
// real anchor, so the transformer runs as if its own handle had been pressed.
import Konva from 'konva';
import { useEffect, useRef, type RefObject } from 'react';
import { ACCENT } from '../nodes/handleStyle';

const SVG_NS = 'http://www.w3.org/2000/svg';
const OUTSIDE_EPS = 0.5;
const MIN_ANCHOR = 6;

const CURSORS: Record<string, string> = {
  'top-left': 'nwse-resize',
  'bottom-right': 'nwse-resize',
  'top-right': 'nesw-resize',
  'bottom-left': 'nesw-resize',
  'top-center': 'ns-resize',
  'bottom-center': 'ns-resize',
  'middle-left': 'ew-resize',
  'middle-right': 'ew-resize',
  rotater: 'crosshair',
};

interface Point {
  x: number;
  y: number;
}

interface OutsideAnchor {
  transformer: number;
  name: string;
  rect: { x: number; y: number; w: number; h: number };
  round: boolean;
}

// Which transformers reach outside a stage of W × H, their outlines and outside anchors.
function overflowOf(
  transformers: readonly Konva.Transformer[],
  W: number,
  H: number,
): { polygons: Point[][]; anchors: OutsideAnchor[] } {
  const polygons: Point[][] = [];
  const anchors: OutsideAnchor[] = [];
  const outside = (p: Point) =>
    p.x < -OUTSIDE_EPS || p.y < -OUTSIDE_EPS || p.x > W + OUTSIDE_EPS || p.y > H + OUTSIDE_EPS;
  transformers.forEach((tr, index) => {
    if (!tr.isVisible() || tr.nodes().length === 0) return;
    const t = tr.getAbsoluteTransform();
    const w = tr.width();
    const h = tr.height();
    const corners = [
      { x: 0, y: 0 },
      { x: w, y: 0 },
      { x: w, y: h },
      { x: 0, y: h },
    ].map((p) => t.point(p));
    if (!corners.some(outside)) return;
    polygons.push(corners);
    for (const anchor of tr.find<Konva.Rect>('._anchor')) {
      if (!anchor.isVisible()) continue;
      const r = anchor.getClientRect();
      const inside = r.x >= 0 && r.y >= 0 && r.x + r.width <= W && r.y + r.height <= H;
      if (inside) continue;
      const size = { w: Math.max(MIN_ANCHOR, r.width), h: Math.max(MIN_ANCHOR, r.height) };
      anchors.push({
        transformer: index,
        name: anchor.name().split(' ')[0],
        rect: { x: r.x + (r.width - size.w) / 2, y: r.y + (r.height - size.h) / 2, ...size },
        round: (anchor.cornerRadius() as number) >= Math.min(r.width, r.height) / 2,
      });
    }
  });
  return { polygons, anchors };
}

export function SelectionOverflow({
  stageRef,
  scrollRef,
}: {
  stageRef: RefObject<Konva.Stage | null>;
  scrollRef: RefObject<HTMLElement | null>;
}) {
  const svgRef = useRef<SVGSVGElement>(null);
  const requestRef = useRef<(() => void) | null>(null);

  // Every render may move a transformer.
  useEffect(() => requestRef.current?.());

  useEffect(() => {
    let frame: number | null = null;
    let transformers: Konva.Transformer[] = [];

    const draw = () => {
      frame = null;
      const svg = svgRef.current;
      const stage = stageRef.current;
      const scroll = scrollRef.current;
      if (!svg || !stage || !scroll) return;
      transformers = stage.find<Konva.Transformer>('Transformer');
      const { polygons, anchors } = overflowOf(transformers, stage.width(), stage.height());
      if (polygons.length === 0) {
        svg.style.display = 'none';
        return;
      }
      // Stretch over the visible part of the scroll area around the stage host.
      const host = stage.container().parentElement ?? stage.container();
      const hostBox = host.getBoundingClientRect();
      const box = scroll.getBoundingClientRect();
      const left = Math.max(0, hostBox.left - box.left);
      const top = Math.max(0, hostBox.top - box.top);
      const right = Math.max(0, box.right - hostBox.right);
      const bottom = Math.max(0, box.bottom - hostBox.bottom);
      const width = hostBox.width + left + right;
      const height = hostBox.height + top + bottom;
      Object.assign(svg.style, { display: 'block', left: `${-left}px`, top: `${-top}px` });
      svg.setAttribute('width', String(width));
      svg.setAttribute('height', String(height));
      svg.setAttribute('viewBox', `${-left} ${-top} ${width} ${height}`);
      const children: SVGElement[] = [];
      for (const poly of polygons) {
        const el = document.createElementNS(SVG_NS, 'polygon');
        el.setAttribute('points', poly.map((p) => `${p.x},${p.y}`).join(' '));
        el.setAttribute('fill', 'none');
        el.setAttribute('stroke', ACCENT);
        el.setAttribute('stroke-width', '1');
        children.push(el);
      }
      for (const a of anchors) {
        const el = document.createElementNS(SVG_NS, 'rect');
        el.setAttribute('class', 'sel-anchor');
        el.setAttribute('x', String(a.rect.x));
        el.setAttribute('y', String(a.rect.y));
        el.setAttribute('width', String(a.rect.w));
        el.setAttribute('height', String(a.rect.h));
        if (a.round) el.setAttribute('rx', String(Math.min(a.rect.w, a.rect.h) / 2));
        el.setAttribute('fill', '#ffffff');
        el.setAttribute('stroke', ACCENT);
        el.style.cursor = CURSORS[a.name] ?? 'pointer';
        el.dataset.transformer = String(a.transformer);
        el.dataset.anchor = a.name;
        children.push(el);
      }
      svg.replaceChildren(...children);
    };
    const request = () => {
      if (frame === null) frame = requestAnimationFrame(draw);
    };

    // A press on a drawn anchor goes to the real one.
    const onPress = (e: MouseEvent) => {
      const el = e.target as SVGElement | null;
      const name = el?.dataset?.anchor;
      const tr = transformers[Number(el?.dataset?.transformer)];
      const stage = stageRef.current;
      if (!name || !tr || !stage) return;
      e.preventDefault();
      e.stopPropagation();
      const anchor = tr.findOne<Konva.Rect>(`.${name}`);
      if (!anchor) return;
      stage.setPointersPositions(e);
      anchor.fire('mousedown', { evt: e, target: anchor } as unknown as Konva.KonvaEventObject<MouseEvent>);
    };

    const svg = svgRef.current;
    const stage = stageRef.current;
    const scroll = scrollRef.current;
    const onMove = (e: PointerEvent) => e.buttons && request();
    svg?.addEventListener('mousedown', onPress);
    stage?.on('dragmove.overflow dragend.overflow transform.overflow transformend.overflow', request);
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', request);
    window.addEventListener('resize', request);
    scroll?.addEventListener('scroll', request);
    requestRef.current = request;
    request();
    return () => {
      requestRef.current = null;
      if (frame !== null) cancelAnimationFrame(frame);
      svg?.removeEventListener('mousedown', onPress);
      stage?.off('.overflow');
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', request);
      window.removeEventListener('resize', request);
      scroll?.removeEventListener('scroll', request);
    };
  }, [stageRef, scrollRef]);

  return <svg ref={svgRef} className="sel-overflow" style={{ display: 'none' }} />;
}
