// The decorations on the canvas: a typo (its decoration, its baked text
// picture or its texts as live text, or one of its parts) and an element (a
// picture or a vector shape). Both report moves and transforms in stage
// pixels or fractions and never write the album. A picture that should be
// there but cannot be loaded is drawn as a placeholder in its box.
import Konva from 'konva';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { Group, Image as KImage, Rect, Shape, Text } from 'react-konva';
import type { ElementRef, TypoRef } from '../../album/model';
import { vectorShapeProps } from '../../album/shapes';
import { typoPartRatio, type Typo } from '../../album/typoParts';
import { readElementImage } from '../../shared/commands';
import { typoTextAttrs } from '../../render/textShapes';
import { useImageState } from './canvasImages';
import { isFontAvailable, useFontsSettled } from './fontFallback';
import { SNAP_MAX_ROTATION, useSnapDrag, type SnapCallbacks } from './nodeDrag';
import { NO_LOCK, type LayerBlend, type LayerLockFlags } from './PhotoSlotNode';

export interface DecorTransformed {
  xPx: number;
  yPx: number;
  scaleX: number;
  scaleY: number;
  rotDeg: number;
}

interface DecorCallbacks extends SnapCallbacks {
  onSelect?(): void;
  onMoved?(xFrac: number, yFrac: number): void;
  onTransformed?(t: DecorTransformed): void;
  onContext?(clientX: number, clientY: number): void;
  onNode?(node: Konva.Group | null): void;
}

// A typo as the typo library holds it once loaded: picture addresses beside their files.
export interface LoadedTypo extends Typo {
  deco?: string;
  text?: string;
  decoPath?: string;
  textPath?: string;
  partImgs?: Record<string, string>;
  partPaths?: Record<string, string>;
}

export interface TypoNodeProps extends DecorCallbacks {
  typo: LoadedTypo;
  pt: TypoRef;
  stageW: number;
  stageH: number;
  selected?: boolean;
  editable?: boolean;
  blend?: LayerBlend;
  lock?: LayerLockFlags;
  onDblClick?(): void;
  // Asks the typo library for the pictures not loaded yet, part by part or whole.
  onNeedImages?(mode: 'parts' | 'whole'): void;
  onFontFallback?(family: string): void;
}

const PLACEHOLDER_FILL = 'rgba(110,118,255,0.10)';
const PLACEHOLDER_STROKE = 'rgba(110,118,255,0.55)';

function Placeholder({ w, h }: { w: number; h: number }) {
  return (
    <Rect
      width={w}
      height={h}
      fill={PLACEHOLDER_FILL}
      stroke={PLACEHOLDER_STROKE}
      strokeWidth={1}
      dash={[4, 3]}
      name="placeholder"
      listening={false}
      perfectDrawEnabled={false}
    />
  );
}

// A picture over the box: loaded, a placeholder when its address fails, nothing while it loads.
function BoxPicture({ url, w, h }: { url: string; w: number; h: number }) {
  const { image, failed } = useImageState(url);
  if (image) return <KImage image={image} width={w} height={h} listening={false} perfectDrawEnabled={false} />;
  return failed ? <Placeholder w={w} h={h} /> : null;
}

// The group every decoration sits in: placed, scaled, turned, dragged with
// snapping and answering the pointer only through its transparent box.
function DecorGroup(
  props: DecorCallbacks & {
    x: number;
    y: number;
    w: number;
    h: number;
    stageW: number;
    stageH: number;
    scaleX: number;
    scaleY: number;
    rotDeg: number;
    opacity?: number;
    blend?: LayerBlend;
    editable: boolean;
    lock: LayerLockFlags;
    onDblClick?(): void;
    children: ReactNode;
  },
) {
  const groupRef = useRef<Konva.Group>(null);
  const { onNode } = props;
  useLayoutEffect(() => {
    onNode?.(groupRef.current);
    return () => onNode?.(null);
  }, [onNode]);
  const drag = useSnapDrag({
    ...props,
    snapSize: () =>
      Math.abs(props.rotDeg) <= SNAP_MAX_ROTATION ? { w: props.w * props.scaleX, h: props.h * props.scaleY } : null,
    onEnd: (node) => props.onMoved?.(node.x() / props.stageW, node.y() / props.stageH),
  });
  return (
    <Group
      ref={groupRef}
      x={props.x}
      y={props.y}
      scaleX={props.scaleX}
      scaleY={props.scaleY}
      rotation={props.rotDeg}
      opacity={props.opacity}
      globalCompositeOperation={props.blend}
      draggable={props.editable && !props.lock.pos}
      dragDistance={4}
      listening={props.editable}
      onDragMove={drag.onDragMove}
      onDragEnd={drag.onDragEnd}
      onTransformEnd={(e) => {
        const node = e.target;
        const done = {
          xPx: node.x(),
          yPx: node.y(),
          scaleX: node.scaleX(),
          scaleY: node.scaleY(),
          rotDeg: node.rotation(),
        };
        // Back to what it was drawn from; the album's answer draws it anew. A
        // vector shape takes its scale into its size, so its scale stays 1.
        node.setAttrs({ x: props.x, y: props.y, scaleX: props.scaleX, scaleY: props.scaleY, rotation: props.rotDeg });
        props.onTransformed?.(done);
      }}
      onClick={() => props.onSelect?.()}
      onDblClick={() => props.onDblClick?.()}
      onContextMenu={(e) => {
        e.evt.preventDefault();
        e.cancelBubble = true;
        props.onContext?.(e.evt.clientX, e.evt.clientY);
      }}
    >
      {props.children}
      <Rect width={props.w} height={props.h} fill="#fff" opacity={0} perfectDrawEnabled={false} />
    </Group>
  );
}

export function TypoNode(props: TypoNodeProps) {
  const { typo, pt, stageW, stageH } = props;
  const w = pt.w * stageW;
  const h = w / typoPartRatio(typo, pt.part);
  const part = pt.part;
  const partImg = part ? typo.partImgs?.[part] : undefined;
  const partPath = part ? typo.partPaths?.[part] : undefined;
  const needs = part
    ? !partImg && !!partPath
      ? 'parts'
      : null
    : (typo.decoPath && !typo.deco) || (typo.textPath && !typo.text)
      ? 'whole'
      : null;
  const { onNeedImages, onFontFallback } = props;
  useEffect(() => {
    if (needs) onNeedImages?.(needs);
  }, [needs, onNeedImages]);
  const liveTexts = !part && !(typo.text && !pt.editText);
  const fonts = liveTexts ? (typo.texts ?? []).map((t) => t.font).filter((f): f is string => !!f) : [];
  const fontsKey = fonts.join('\u0000');
  const fontsSettled = useFontsSettled();
  useEffect(() => {
    if (!fontsSettled) return;
    for (const font of fontsKey ? fontsKey.split('\u0000') : []) if (!isFontAvailable(font)) onFontFallback?.(font);
  }, [fontsSettled, fontsKey, onFontFallback]);

  let content: ReactNode;
  if (part) {
    content = partImg ? <BoxPicture url={partImg} w={w} h={h} /> : null;
  } else {
    content = (
      <>
        {typo.deco && <BoxPicture url={typo.deco} w={w} h={h} />}
        {typo.text && !pt.editText ? (
          <BoxPicture url={typo.text} w={w} h={h} />
        ) : (
          (typo.texts ?? []).map((t, k) => <Text key={k} {...typoTextAttrs(t, w, h, pt.color)} />)
        )}
      </>
    );
  }
  return (
    <DecorGroup
      {...props}
      x={pt.x * stageW}
      y={pt.y * stageH}
      w={w}
      h={h}
      scaleX={pt.scaleX ?? 1}
      scaleY={pt.scaleY ?? 1}
      rotDeg={pt.rotDeg ?? 0}
      editable={props.editable ?? true}
      lock={props.lock ?? NO_LOCK}
    >
      {content}
    </DecorGroup>
  );
}

// A library element, or the stand-in the workspace makes from a reference the library does not know.
interface ElementSource {
  src?: string;
  ratioWH?: number;
  path?: string;
}

export interface ElementNodeProps extends DecorCallbacks {
  element?: ElementSource | null;
  pe: ElementRef;
  stageW: number;
  stageH: number;
  selected?: boolean;
  editable?: boolean;
  blend?: LayerBlend;
  lock?: LayerLockFlags;
}

// The inline picture read from its file, once per path for the whole page.
function useElementFile(path: string | undefined): { url: string | null; failed: boolean } {
  const [answer, setAnswer] = useState<{ path: string; url: string | null } | null>(null);
  useEffect(() => {
    if (!path) return;
    let live = true;
    readElementImage(path).then(
      (url) => live && setAnswer({ path, url }),
      () => live && setAnswer({ path, url: null }),
    );
    return () => {
      live = false;
    };
  }, [path]);
  const known = answer?.path === path ? answer : null;
  return { url: known?.url ?? null, failed: !!known && !known.url };
}

export function ElementNode(props: ElementNodeProps) {
  const { pe, element, stageW, stageH } = props;
  const ratio =
    pe.ratioWH && pe.ratioWH > 0 ? pe.ratioWH : element?.ratioWH && element.ratioWH > 0 ? element.ratioWH : 1;
  const w = pe.w * stageW;
  const h = w / ratio;
  const fromFile = !pe.src && !!pe.srcPath;
  const file = useElementFile(fromFile ? pe.srcPath : undefined);
  const url = pe.src || (fromFile ? file.url : null) || (!fromFile ? element?.src : null) || null;
  let content: ReactNode;
  if (pe.vector) content = <Shape {...vectorShapeProps(pe.vector, w, h, stageH)} listening={false} />;
  else if (url) content = <BoxPicture url={url} w={w} h={h} />;
  else content = fromFile && file.failed ? <Placeholder w={w} h={h} /> : !fromFile ? <Placeholder w={w} h={h} /> : null;
  return (
    <DecorGroup
      {...props}
      x={pe.x * stageW}
      y={pe.y * stageH}
      w={w}
      h={h}
      scaleX={pe.scaleX ?? 1}
      scaleY={pe.scaleY ?? 1}
      rotDeg={pe.rotDeg ?? 0}
      opacity={pe.opacity ?? 1}
      editable={props.editable ?? true}
      lock={props.lock ?? NO_LOCK}
    >
      {content}
    </DecorGroup>
  );
}
