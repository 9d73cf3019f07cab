// A print is drawn in bands of rows; a band need not draw what lies wholly above or below it.
// Each top-level node of the spread's content is boxed once, in stage pixels, and a band shows
// only the nodes whose box, grown by a margin for ink that overhangs a box (glyphs, blurs,
// strokes), crosses its rows. A node whose composite operation reaches pixels outside its own
// shape (it clears or keeps what lies under it) is drawn in every band.
import Konva from 'konva';

const REACHES_EVERYWHERE = new Set(['copy', 'source-in', 'source-out', 'destination-in', 'destination-atop']);

const MARGIN_SHARE = 0.1;
const MARGIN_PX = 8;

interface Boxed {
  node: Konva.Node;
  top: number;
  bottom: number;
}

interface Box {
  top: number;
  bottom: number;
}
const NOWHERE: Box = { top: Infinity, bottom: -Infinity };

// The rows a node can paint: Konva's box of a group ignores its clip, so a photo cut to its frame
// would count as the whole photo; here a clipped group's rows are those of its clip rectangle
// where they are fewer.
function rowsOf(node: Konva.Node, stage: Konva.Container): Box {
  if (!(node instanceof Konva.Container) || node.isCached()) {
    const r = node.getClientRect({ relativeTo: stage });
    return { top: r.y, bottom: r.y + r.height };
  }
  const inner = node.getChildren().reduce<Box>((box, child) => {
    if (!child.visible()) return box;
    const b = rowsOf(child, stage);
    return { top: Math.min(box.top, b.top), bottom: Math.max(box.bottom, b.bottom) };
  }, NOWHERE);
  const w = node.clipWidth();
  const h = node.clipHeight();
  if (!w || !h) return inner;
  const t = node.getAbsoluteTransform(stage);
  const x = node.clipX() ?? 0;
  const y = node.clipY() ?? 0;
  const ys = [
    t.point({ x, y }),
    t.point({ x: x + w, y }),
    t.point({ x, y: y + h }),
    t.point({ x: x + w, y: y + h }),
  ].map((p) => p.y);
  return { top: Math.max(inner.top, Math.min(...ys)), bottom: Math.min(inner.bottom, Math.max(...ys)) };
}

function boxOf(node: Konva.Node, stage: Konva.Container): Boxed {
  if (REACHES_EVERYWHERE.has(node.globalCompositeOperation())) return { node, top: -Infinity, bottom: Infinity };
  const { top, bottom } = rowsOf(node, stage);
  if (!(bottom >= top)) return { node, top: Infinity, bottom: -Infinity };
  const margin = MARGIN_SHARE * (bottom - top) + MARGIN_PX;
  return { node, top: top - margin, bottom: bottom + margin };
}

/**
 * Boxes the nodes once; the answer shows, for the rows `top` to `bottom` (exclusive), the nodes
 * that cross them and hides the others. Call it with no rows to show every node again.
 */
export function bandShower(nodes: readonly Konva.Node[], stage: Konva.Container) {
  const boxed = nodes.filter((n) => n.visible()).map((n) => boxOf(n, stage));
  return (top = -Infinity, bottom = Infinity) => {
    for (const b of boxed) b.node.visible(b.bottom > top && b.top < bottom);
  };
}
