// The node that draws one layer, chosen by the layer's kind from one table.
// Each node gets only its own layer's objects and its box, and is
// memoised on them: a change of another layer does not draw it again.
import type Konva from 'konva';
import { memo, type ComponentType } from 'react';
import { Group, Image as KonvaImage, Rect as KonvaRect, Text } from 'react-konva';
import type {
  AddedText,
  ElementRef,
  FrameShapeKind,
  ImageMeta,
  Rect,
  SlotTransform,
  TextEdit,
  TypoRef,
} from '../album/model';
import { useAlbum } from '../album/store';
import type { TemplateText } from '../templates';
import { fontStack, fontStyleOf } from '../render/fonts';
import { ACCENT } from './handleStyle';
import { useBlend, useLocks } from './layerContexts';
import { PhotoSlotNode } from './PhotoSlotNode';
import { useCanvasImage } from './useCanvasImage';

const NO_TRANSFORM: Readonly<SlotTransform> = Object.freeze({ zoom: 1, panX: 0, panY: 0 });

export type LayerKind = 's' | 't' | 'a' | 'y' | 'e';

// What a layer node is given: its key, its unrotated box in stage pixels (at
// the node's origin), the stage height for font sizes, and its own objects.
export interface LayerNodeProps {
  layerKey: string;
  box: Rect;
  stageH: number;
  selected: boolean;
  // Photo frames.
  image?: ImageMeta;
  // The photo's count of outside edits; a new count fetches its display image again.
  imageVersion?: number;
  crop?: boolean;
  transform?: SlotTransform;
  dropTarget?: boolean;
  ppi?: number;
  ptPx?: number;
  borderPx?: number;
  borderColor?: string;
  bgBehind?: boolean;
  frameRot?: number;
  shape?: FrameShapeKind;
  maskUrl?: string;
  // Template texts.
  text?: TemplateText;
  edit?: TextEdit;
  // Added texts, typos, elements.
  added?: AddedText;
  typo?: TypoRef;
  element?: ElementRef;
}

// A photo frame is drawn by the full frame node; its record's size decides
// whether a photo is drawn at all. The node pans and zooms the photo in crop
// mode and writes the new placement to the album; a press outside crop mode
// may start carrying the photo to another frame. The selected frame's outline
// is the frame mover's, so the node marks it only while cropping.
function PhotoFrameLayer(props: LayerShellProps) {
  const { layerKey, box, image, transform, selected, crop, handlers } = props;
  const index = Number(layerKey.slice(1));
  const lock = useLocks();
  const blend = useBlend();
  const sized = !!image && image.width > 0 && image.height > 0;
  return (
    <PhotoSlotNode
      index={index}
      px={{ x: 0, y: 0, w: box.w, h: box.h }}
      img={sized ? image : null}
      imageVersion={props.imageVersion}
      transform={transform ?? NO_TRANSFORM}
      selected={selected && crop}
      crop={crop}
      dropTarget={props.dropTarget}
      ppi={props.ppi}
      ptPx={props.ptPx}
      borderPx={props.borderPx}
      borderColor={props.borderColor}
      bgBehind={props.bgBehind}
      frameRot={props.frameRot}
      shape={props.shape}
      maskUrl={props.maskUrl}
      blend={blend}
      lock={lock}
      onEnterCrop={() => useAlbum.getState().setCropSlot(index)}
      onBeginMove={(x, y) => handlers.beginPhotoMove(layerKey, x, y)}
      onTransform={(t) => useAlbum.getState().setSlotTransform(index, t)}
    />
  );
}

function TemplateTextNode({ box, stageH, text, edit }: LayerNodeProps) {
  if (!text) return null;
  const content = edit?.content ?? text.content ?? '';
  const size = Math.max(6, (text.fontSizeFrac ?? text.h * 0.86) * stageH * (edit?.sizeScale ?? 1));
  return (
    <Text
      text={edit?.caps === 'all' ? content.toUpperCase() : content}
      width={box.w}
      fontSize={size}
      fontFamily={fontStack(edit?.font ?? text.font)}
      fontStyle={fontStyleOf(edit?.bold, edit?.italic) ?? 'normal'}
      fill={edit?.color ?? text.color ?? '#222222'}
      align={edit?.align ?? text.align ?? 'center'}
      lineHeight={edit?.lineHeight ?? 1.12}
      opacity={edit?.opacity ?? 1}
      listening={false}
      perfectDrawEnabled={false}
    />
  );
}

function AddedTextNode({ box, stageH, added }: LayerNodeProps) {
  if (!added) return null;
  const content = added.caps === 'all' ? added.content.toUpperCase() : added.content;
  return (
    <Text
      text={content}
      width={box.w}
      wrap={added.wrap ? 'word' : 'none'}
      fontSize={Math.max(8, added.sizeFrac * stageH)}
      fontFamily={fontStack(added.font)}
      fontStyle={fontStyleOf(added.bold, added.italic) ?? 'normal'}
      fill={added.color}
      align={added.align || 'center'}
      lineHeight={added.lineHeight || 1.12}
      letterSpacing={added.tracking || 0}
      opacity={added.opacity ?? 1}
      listening={false}
      perfectDrawEnabled={false}
    />
  );
}

function TypoNode({ box }: LayerNodeProps) {
  return (
    <KonvaRect
      width={box.w}
      height={box.h}
      stroke={ACCENT}
      strokeWidth={1}
      dash={[4, 4]}
      opacity={0.5}
      listening={false}
      perfectDrawEnabled={false}
    />
  );
}

const isImageSource = (src: string | undefined) => !!src && /^(data:|https?:|app:|asset:|\.?\/)/.test(src);

function ElementNode({ box, element }: LayerNodeProps) {
  const picture = useCanvasImage(isImageSource(element?.src) ? element?.src : null);
  if (!element) return null;
  if (picture)
    return (
      <KonvaImage
        image={picture}
        width={box.w}
        height={box.h}
        opacity={element.opacity ?? 1}
        listening={false}
        perfectDrawEnabled={false}
      />
    );
  const vector = element.vector;
  return (
    <KonvaRect
      width={box.w}
      height={box.h}
      fill={vector?.fill ?? undefined}
      stroke={vector?.stroke ?? (vector ? undefined : ACCENT)}
      strokeWidth={vector?.stroke ? Math.max(1, vector.strokeFrac * box.h) : 1}
      cornerRadius={vector?.shape === 'rounded' ? Math.min(box.w, box.h) * (vector.radiusFrac || 0.1) : 0}
      opacity={element.opacity ?? 1}
      listening={false}
      perfectDrawEnabled={false}
    />
  );
}

const nodes: Record<LayerKind, ComponentType<LayerShellProps>> = {
  s: PhotoFrameLayer,
  t: TemplateTextNode,
  a: AddedTextNode,
  y: TypoNode,
  e: ElementNode,
};

// Where the layer sits and how it turns, and how its hit area answers.
export interface LayerShellProps extends LayerNodeProps {
  kind: LayerKind;
  pivot: { x: number; y: number };
  rotDeg: number;
  draggable: boolean;
  // A layer locked as a whole ignores the pointer.
  listening: boolean;
  handlers: LayerHandlers;
}

export interface LayerHandlers {
  press(key: string, e: Konva.KonvaEventObject<MouseEvent | TouchEvent>): void;
  click(key: string, e: Konva.KonvaEventObject<MouseEvent | TouchEvent>): void;
  dblclick(key: string, e: Konva.KonvaEventObject<MouseEvent | TouchEvent>): void;
  // A press on a frame's photo outside crop mode: a photo drag may follow.
  beginPhotoMove(key: string, clientX: number, clientY: number): void;
  dragStart(key: string, node: Konva.Node): void;
  dragMove(key: string, node: Konva.Node): void;
  dragEnd(key: string, node: Konva.Node): void;
}

const sameBox = (a: Rect, b: Rect) => a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

// Layer objects are compared by identity (the store keeps untouched ones),
// boxes and points by value (they are worked out again on every render).
function sameShell(a: LayerShellProps, b: LayerShellProps): boolean {
  for (const key of Object.keys(a) as (keyof LayerShellProps)[]) {
    if (key === 'box') {
      if (!sameBox(a.box, b.box)) return false;
    } else if (key === 'pivot') {
      if (a.pivot.x !== b.pivot.x || a.pivot.y !== b.pivot.y) return false;
    } else if (a[key] !== b[key]) return false;
  }
  return Object.keys(b).length === Object.keys(a).length;
}

export const LayerShell = memo(function LayerShell(props: LayerShellProps) {
  const { kind, layerKey, box, pivot, rotDeg, draggable, listening, handlers } = props;
  const Node = nodes[kind];
  // A photo frame pans, zooms and enters crop mode on its own hit area; the
  // shell's group still hears its presses and clicks as they bubble up.
  const ownPointer = kind === 's';
  return (
    <Group
      name={`layer ${layerKey}`}
      x={pivot.x}
      y={pivot.y}
      rotation={rotDeg}
      draggable={draggable}
      listening={listening}
      onMouseDown={(e) => handlers.press(layerKey, e)}
      onTouchStart={(e) => handlers.press(layerKey, e)}
      onClick={(e) => handlers.click(layerKey, e)}
      onTap={(e) => handlers.click(layerKey, e)}
      onDblClick={(e) => handlers.dblclick(layerKey, e)}
      onDragStart={(e) => handlers.dragStart(layerKey, e.target)}
      onDragMove={(e) => handlers.dragMove(layerKey, e.target)}
      onDragEnd={(e) => handlers.dragEnd(layerKey, e.target)}
    >
      <Group x={box.x - pivot.x} y={box.y - pivot.y} listening={ownPointer}>
        <Node {...props} />
      </Group>
      {/* The one shape that takes the pointer, unless the node answers it itself. */}
      {!ownPointer && (
        <KonvaRect
          x={box.x - pivot.x}
          y={box.y - pivot.y}
          width={box.w}
          height={box.h}
          fill="transparent"
          perfectDrawEnabled={false}
        />
      )}
    </Group>
  );
}, sameShell);
