// The text nodes of the canvas: a text drawn as vector text (plain, vertical,
// arc-warped or rich), and a template text that shows its baked picture, the
// plate alone, or live text. Positions are stage pixels; the nodes report
// moves and transforms and never write the album.
import Konva from 'konva';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { Group, Image as KImage, Rect, Text, TextPath } from 'react-konva';
import type { Rect as Box, TextEdit } from '../../album/model';
import { beginColorDrag, endColorDrag } from '../../album/colorDrag';
import { sampleImageColor } from '../../render/sampleColor';
import { coverPatchRect, textPictureAttrs, textShapes, type TextShapeInput } from '../../render/textShapes';
import { tintedImage } from '../../render/tint';
import { useLoadedImage } from './canvasImages';
import { isFontAvailable, useFontsSettled } from './fontFallback';
import { SNAP_MAX_ROTATION, useSnapDrag, type SnapCallbacks } from './nodeDrag';
import { NO_LOCK, type LayerBlend, type LayerLockFlags } from './PhotoSlotNode';

export interface TextTransformed {
  xPx: number;
  yPx: number;
  scaleX: number;
  scaleY: number;
  rotDeg: number;
  nodeDX?: number;
}

// What the text is laid out from comes from the layout's own input; whether it
// is drawn flat follows `inlineEditing`.
export interface AddedTextNodeProps extends SnapCallbacks, Omit<TextShapeInput, 'flat'> {
  scaleX?: number;
  scaleY?: number;
  rotDeg?: number;
  opacity?: number;
  editable?: boolean;
  selected?: boolean;
  inlineEditing?: boolean;
  autoEdit?: boolean;
  blend?: LayerBlend;
  lock?: LayerLockFlags;
  onSelect?(): void;
  onEditStart?(): void;
  onMoved?(xPx: number, yPx: number): void;
  onTransformed?(t: TextTransformed): void;
  onResizeWidth?(r: { xPx: number; yPx: number; wPx: number }): void;
  onContext?(clientX: number, clientY: number): void;
  // The node that handles attach to (the workspace's transformer).
  onNode?(node: Konva.Group | null): void;
  // The text's font is not on this machine; it is drawn with the fallback fonts.
  onFontFallback?(family: string): void;
}

export function AddedTextNode(props: AddedTextNodeProps) {
  const { fs, font, scaleX = 1, scaleY = 1, rotDeg = 0, opacity = 1, editable = true } = props;
  const lock = props.lock ?? NO_LOCK;
  // While a side handle is held the text is laid out at the width dragged so
  // far, wrapping, so it re-wraps under the pointer instead of stretching.
  const [live, setLive] = useState<{ x: number; w: number } | null>(null);
  const laid = textShapes({ ...props, ...(live && { ...live, wrap: true }), flat: props.inlineEditing });
  const { origin, box, lines, hit, plain, nodeDX } = laid;
  const content: ReactNode = laid.shapes.map((shape, k) =>
    shape.kind === 'path' ? <TextPath key={k} {...shape.attrs} /> : <Text key={k} {...shape.attrs} />,
  );

  const { onFontFallback } = props;
  const fontsSettled = useFontsSettled();
  useEffect(() => {
    if (fontsSettled && font && !isFontAvailable(font)) onFontFallback?.(font);
  }, [fontsSettled, font, onFontFallback]);
  const { autoEdit, onEditStart } = props;
  useEffect(() => {
    if (autoEdit) onEditStart?.();
  }, [autoEdit, onEditStart]);

  const groupRef = useRef<Konva.Group>(null);
  const { onNode } = props;
  useLayoutEffect(() => {
    onNode?.(groupRef.current);
    return () => onNode?.(null);
  }, [onNode]);

  const drag = useSnapDrag({
    ...props,
    snapSize: () =>
      plain && Math.abs(rotDeg) <= SNAP_MAX_ROTATION
        ? { w: box.width * scaleX, h: fs * lines * laid.lineHeight * scaleY }
        : null,
    onEnd: (node) => props.onMoved?.(node.x() - nodeDX, node.y()),
  });
  const sideResizing = (node: Konva.Node) => {
    // The handles that are resizing this node tell which anchor is held.
    const handles = node
      .getStage()
      ?.find<Konva.Transformer>('Transformer')
      .find((tr) => tr.nodes().includes(node));
    return !!props.onResizeWidth && !laid.arc && /^middle-(left|right)$/.test(handles?.getActiveAnchor() ?? '');
  };
  // The box the handles stretched the drawn text to, in the text's own units:
  // its left edge (a wrapping text starts at its node) and its width. The
  // stretch goes back off the node, which is laid out at that width instead.
  const takeSideStretch = (node: Konva.Node) => {
    const drawn = node.getClientRect({ skipTransform: true, skipShadow: true, skipStroke: true }).width;
    const next = { x: node.x(), w: Math.max(fs, (drawn * node.scaleX()) / scaleX) };
    node.scaleX(scaleX);
    return next;
  };
  const onTransform = (e: Konva.KonvaEventObject<Event>) => {
    if (sideResizing(e.target)) setLive(takeSideStretch(e.target));
  };
  const onTransformEnd = (e: Konva.KonvaEventObject<Event>) => {
    const node = e.target;
    if (sideResizing(node) || live) {
      const { x: xPx, w: wPx } = takeSideStretch(node);
      setLive(null);
      props.onResizeWidth!({ xPx, yPx: node.y(), wPx });
      return;
    }
    const done = {
      xPx: node.x() - nodeDX,
      yPx: node.y(),
      scaleX: node.scaleX(),
      scaleY: node.scaleY(),
      rotDeg: node.rotation(),
      ...(plain ? { nodeDX } : {}),
    };
    // Back to what it was drawn from: a scale folded into the font size leaves
    // the scale prop at 1, which would not reset the node by itself.
    node.setAttrs({ x: origin.x, y: origin.y, scaleX, scaleY, rotation: rotDeg });
    props.onTransformed?.(done);
  };

  return (
    <Group
      ref={groupRef}
      x={origin.x}
      y={origin.y}
      scaleX={scaleX}
      scaleY={scaleY}
      rotation={rotDeg}
      opacity={props.inlineEditing ? 0 : opacity}
      globalCompositeOperation={props.blend}
      draggable={editable && !lock.pos}
      listening={editable}
      onDragMove={drag.onDragMove}
      onDragEnd={drag.onDragEnd}
      onTransform={onTransform}
      onTransformEnd={onTransformEnd}
      onClick={() => props.onSelect?.()}
      onDblClick={(e) => {
        if (lock.content) return;
        e.cancelBubble = true;
        props.onEditStart?.();
      }}
      onContextMenu={(e) => {
        e.evt.preventDefault();
        e.cancelBubble = true;
        props.onContext?.(e.evt.clientX, e.evt.clientY);
      }}
    >
      {content}
      <Rect x={hit.x} y={hit.y} width={hit.w} height={hit.h} fill="#fff" opacity={0} perfectDrawEnabled={false} />
    </Group>
  );
}

export interface TemplateTextNodeProps extends Omit<AddedTextNodeProps, 'x' | 'y' | 'w' | 'onResizeWidth' | 'onMoved'> {
  px: Box;
  ed?: TextEdit;
  alwaysVector?: boolean;
  bakedSrc?: string;
  bakedPx?: Box;
  origin?: { x: number; y: number };
  bakedFull?: boolean;
  bakedBlend?: LayerBlend;
  bakedTint?: string;
  pageW?: number;
  onEnter?(): void;
  onMoved?(x: number, y: number): void;
  onDragBegin?(): void;
}

export function TemplateTextNode(props: TemplateTextNodeProps) {
  const { px, ed, bakedPx, origin } = props;
  const baked = useLoadedImage(props.bakedSrc);
  const lock = props.lock ?? NO_LOCK;
  const bakedInUse = !!props.bakedSrc && !!bakedPx && !!origin && !props.inlineEditing;
  const drag = useSnapDrag({
    ...props,
    snapSize: () =>
      Math.abs(ed?.rotDeg ?? 0) <= SNAP_MAX_ROTATION
        ? { w: px.w * (ed?.scaleX ?? 1), h: px.h * (ed?.scaleY ?? 1) }
        : null,
    // The move is written before the gesture ends, so a zero offset written
    // when the drag began and the move make one undo step.
    onEnd: (node) => {
      props.onMoved?.(node.x(), node.y());
      endColorDrag();
    },
  });
  const live = (!!ed && !bakedInUse) || !!props.inlineEditing || (!!props.alwaysVector && !bakedInUse);
  // The live branch reports its own node; this one reports the picture's group.
  const ownsNode = !ed?.deleted && !live;
  const groupRef = useRef<Konva.Group>(null);
  const { onNode } = props;
  useLayoutEffect(() => {
    if (!ownsNode) return;
    onNode?.(groupRef.current);
    return () => onNode?.(null);
  }, [onNode, ownsNode]);
  if (ed?.deleted) return null;
  if (live) {
    return <AddedTextNode {...props} x={px.x} y={px.y} w={px.w} bh={px.h} onMoved={props.onMoved} />;
  }
  const scaleX = bakedInUse ? (ed?.scaleX ?? 1) : 1;
  const scaleY = bakedInUse ? (ed?.scaleY ?? 1) : 1;
  const rotation = bakedInUse ? (ed?.rotDeg ?? 0) : 0;
  let picture: ReactNode = null;
  if (bakedInUse && baked && bakedPx && origin) {
    const image = tintedImage(baked, props.bakedTint);
    const page =
      props.bakedFull === false && props.pageW && props.pageH ? { W: props.pageW, H: props.pageH } : undefined;
    const natural = { w: baked.naturalWidth, h: baked.naturalHeight };
    picture = <KImage {...textPictureAttrs(image, natural, bakedPx, origin, page)} />;
  }
  // The node stands at the text's box; the picture keeps its place relative
  // to the text's origin, so it follows the text when the text is moved.
  const at = { x: px.x, y: px.y };
  return (
    <Group
      ref={groupRef}
      x={at.x}
      y={at.y}
      scaleX={scaleX}
      scaleY={scaleY}
      rotation={rotation}
      draggable={(props.editable ?? true) && !lock.pos}
      dragDistance={4}
      onDragStart={() => {
        beginColorDrag();
        props.onDragBegin?.();
      }}
      onDragMove={drag.onDragMove}
      onDragEnd={drag.onDragEnd}
      onTransformStart={() => {
        beginColorDrag();
        props.onDragBegin?.();
      }}
      onTransformEnd={(e) => {
        const node = e.target;
        const done = {
          xPx: node.x(),
          yPx: node.y(),
          scaleX: node.scaleX(),
          scaleY: node.scaleY(),
          rotDeg: node.rotation(),
        };
        // The album's answer draws it anew from here.
        node.setAttrs({ x: at.x, y: at.y, scaleX, scaleY, rotation });
        props.onTransformed?.(done);
        endColorDrag();
      }}
      onClick={() => props.onEnter?.()}
      onDblClick={(e) => {
        if (lock.content) return;
        e.cancelBubble = true;
        props.onEditStart?.();
      }}
      onContextMenu={(e) => {
        e.evt.preventDefault();
        e.cancelBubble = true;
        props.onContext?.(e.evt.clientX, e.evt.clientY);
      }}
    >
      <Group opacity={ed?.opacity ?? 1} globalCompositeOperation={props.blend ?? props.bakedBlend} listening={false}>
        {picture}
      </Group>
      <Rect
        x={px.x - at.x}
        y={px.y - at.y}
        width={px.w}
        height={px.h}
        fill="#fff"
        opacity={0}
        perfectDrawEnabled={false}
      />
    </Group>
  );
}

export interface TextCoverPatchProps {
  bgUrl?: string;
  // The text's box in the plate as fractions, and the same box in stage pixels.
  nbox: Box;
  coverPx: Box;
  fs: number;
  fillColor?: string;
}

// Hides a template text printed into the background plate once it is edited
// or hidden, in the plate's own colour around the text.
export function TextCoverPatch({ bgUrl, nbox, coverPx, fs, fillColor }: TextCoverPatchProps) {
  const [sampled, setSampled] = useState<{ key: string; colour: string } | null>(null);
  const key = bgUrl ? [bgUrl, nbox.x, nbox.y, nbox.w, nbox.h].join('|') : '';
  useEffect(() => {
    if (fillColor || !bgUrl) return;
    let live = true;
    sampleImageColor(bgUrl, nbox.x, nbox.y, nbox.w, nbox.h).then((colour) => live && setSampled({ key, colour }));
    return () => {
      live = false;
    };
  }, [fillColor, bgUrl, key, nbox.x, nbox.y, nbox.w, nbox.h]);
  const patch = coverPatchRect(coverPx, fs);
  return (
    <Rect
      x={patch.x}
      y={patch.y}
      width={patch.w}
      height={patch.h}
      fill={fillColor ?? (sampled?.key === key ? sampled.colour : '#ffffff')}
      listening={false}
      perfectDrawEnabled={false}
    />
  );
}
