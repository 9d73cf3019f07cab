// The node that draws a photo frame layer inside the group that places it.
// Each node gets only its own layer's objects and its box, and is memoised
// on them: a change of another layer does not draw it again. Texts, typos and
// elements have nodes of their own (ContentLayers.tsx).
import type Konva from 'konva';
import { memo, useEffect, useRef } from 'react';
import { Group } from 'react-konva';
import type { FrameShapeKind, Rect, SlotTransform } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { colorDragActive, onColorDragEnd } from '../../album/colorDrag';
import { useAlbum } from '../../album/store';
import { useBlend, useLocks } from './layerContexts';
import { PhotoSlotNode } from './PhotoSlotNode';

const NO_TRANSFORM: Readonly<SlotTransform> = Object.freeze({ zoom: 1, panX: 0, panY: 0 });

// What a layer node is given: its key, its unrotated box in stage pixels (at
// the node's origin), the stage height for font sizes, and its own objects.
interface LayerNodeProps {
  layerKey: string;
  box: Rect;
  stageH: number;
  selected: boolean;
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
}

// Where the frame's photo placement changes go. A change in the middle of a
// gesture (a pan in crop mode, which the node draws itself) is kept here and
// written to the album once, when the gesture ends: a write or a render per
// pointer move would cost the gesture its frames. The write goes to the
// spread the gesture began on, and only while it is still shown.
function useFrameTransform(index: number) {
  const gesture = useRef<{ spreadId: string | undefined; last: SlotTransform; stop: () => void } | null>(null);
  useEffect(
    () => () => {
      gesture.current?.stop();
      gesture.current = null;
    },
    [],
  );
  const shownSpreadId = () => {
    const s = useAlbum.getState();
    return s.spreads[s.currentIndex]?.id;
  };
  return (t: SlotTransform) => {
    if (!colorDragActive()) return useAlbum.getState().setSlotTransform(index, t);
    if (gesture.current) {
      gesture.current.last = t;
      return;
    }
    const stop = onColorDragEnd(() => {
      const ended = gesture.current;
      stop();
      gesture.current = null;
      if (ended && ended.spreadId === shownSpreadId()) useAlbum.getState().setSlotTransform(index, ended.last);
    });
    gesture.current = { spreadId: shownSpreadId(), last: t, stop };
  };
}

// A photo frame is drawn by the full frame node; a photo whose record has no
// size is drawn all the same, from its loaded picture. The node pans and zooms the photo in crop
// mode and writes the new placement to the album; a press outside crop mode
// may start carrying the photo to another frame. The selected frame's outline
// is the frame mover's, so the node marks it only while cropping.
function PhotoFrameLayer(props: LayerShellProps) {
  const { layerKey, box, image, transform, selected, crop, handlers } = props;
  const index = Number(layerKey.slice(1));
  const lock = useLocks();
  const blend = useBlend();
  const changeTransform = useFrameTransform(index);
  return (
    <PhotoSlotNode
      index={index}
      px={{ x: 0, y: 0, w: box.w, h: box.h }}
      img={image ?? null}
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
      onTransform={changeTransform}
    />
  );
}

// Where the layer sits and how it turns, and how its hit area answers.
export interface LayerShellProps extends LayerNodeProps {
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
  const { layerKey, box, pivot, rotDeg, draggable, listening, handlers } = props;
  // The frame pans, zooms and enters crop mode on its own hit area; the
  // shell's group still hears its presses and clicks as they bubble up.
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
      <Group x={box.x - pivot.x} y={box.y - pivot.y}>
        <PhotoFrameLayer {...props} />
      </Group>
    </Group>
  );
}, sameShell);
