// A gesture that changes one node alone (a photo panned in its frame) would
// have Konva draw the node's whole layer on every step: every plate, photo
// and text of the spread. While such a gesture lasts, the layer lays down a
// picture of what lies under the node, draws the node, and lays down pictures
// of what lies over it; its hit graph, which the gesture leaves as it is, is
// not drawn again. Ending it draws the layer whole once more, so the canvas
// shows exactly what it did before, with whatever else changed meanwhile.
import Konva from 'konva';
import type { SceneCanvas } from 'konva/lib/Canvas';

// What is drawn over the node: a picture of a run of nodes, or a node drawn as
// it stands (one whose picture laid down would not give the same pixels).
type Cover = HTMLCanvasElement | Konva.Node;

interface Pictures {
  width: number;
  height: number;
  under: HTMLCanvasElement;
  over: Cover[];
}

// Whether a node reaches the canvas by plain alpha compositing alone; only
// then is drawing it over a picture the same as laying its own picture down.
// A cached node's children are composed inside its cache.
function composesPlainly(node: Konva.Node): boolean {
  if (!node.isVisible()) return true;
  if (node.globalCompositeOperation() !== 'source-over') return false;
  if (node.isCached() || !(node instanceof Konva.Container)) return true;
  return node.getChildren().every(composesPlainly);
}

// A picture is drawn by Konva on a canvas of the layer's own kind and size (the
// kind is taken from the layer's canvas: Konva's package does not export it
// from the module the page loads).
type SceneCanvasKind = new (config: { width: number; height: number; pixelRatio: number }) => SceneCanvas;

function pictureOf(layer: Konva.Layer, nodes: readonly Konva.Node[]): HTMLCanvasElement {
  const own = layer.getCanvas();
  const Scene = own.constructor as SceneCanvasKind;
  const canvas = new Scene({
    width: own.width / own.pixelRatio,
    height: own.height / own.pixelRatio,
    pixelRatio: own.pixelRatio,
  });
  for (const node of nodes) node.drawScene(canvas);
  return canvas._canvas;
}

// The layer's children under the node as one picture; those over it as
// pictures of the runs that compose plainly, the others as themselves.
function picturesAround(layer: Konva.Layer, child: Konva.Node): Pictures {
  const children: readonly Konva.Node[] = layer.getChildren();
  const at = children.indexOf(child);
  const over: Cover[] = [];
  let run: Konva.Node[] = [];
  const endRun = () => {
    if (run.length) over.push(pictureOf(layer, run));
    run = [];
  };
  for (const node of children.slice(at + 1)) {
    if (composesPlainly(node)) run.push(node);
    else {
      endRun();
      over.push(node);
    }
  }
  endRun();
  const own = layer.getCanvas();
  return { width: own.width, height: own.height, under: pictureOf(layer, children.slice(0, at)), over };
}

// Lays a picture of the layer's size down pixel for pixel.
function lay(context: Konva.Context, picture: HTMLCanvasElement) {
  const native = context._context;
  native.save();
  native.setTransform(1, 0, 0, 1, 0, 0);
  native.drawImage(picture, 0, 0);
  native.restore();
}

// Draws the layer of `node` as above until the returned function is called.
// The node may sit at any depth: the layer's child that holds it is drawn.
export function soloDraw(node: Konva.Node): () => void {
  const layer = node.getLayer();
  let child: Konva.Node | null = node;
  while (child && child.getParent() !== layer) child = child.getParent();
  if (!layer || !child) return () => {};
  const solo = child;
  const proto = Konva.Layer.prototype;
  let pictures: Pictures | null = null;

  layer.drawScene = function (this: Konva.Layer, can, top) {
    const own = this.getCanvas();
    // Other canvases (an export, a colour pick) and a solo node no longer on the layer get the whole layer.
    if ((can && can !== own) || top || solo.getParent() !== this) return proto.drawScene.call(this, can, top);
    // Pictures are made on the first draw, after what the press itself changed.
    if (!pictures || pictures.width !== own.width || pictures.height !== own.height)
      pictures = picturesAround(this, solo);
    const context = own.getContext();
    context.clear();
    lay(context, pictures.under);
    solo.drawScene(own);
    for (const cover of pictures.over) {
      if (cover instanceof HTMLCanvasElement) lay(context, cover);
      else cover.drawScene(own);
    }
    return this;
  };
  layer.drawHit = function (this: Konva.Layer, can, top) {
    return can || top ? proto.drawHit.call(this, can, top) : this;
  };
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    Reflect.deleteProperty(layer, 'drawScene');
    Reflect.deleteProperty(layer, 'drawHit');
    if (layer.getStage()) layer.batchDraw();
  };
}
