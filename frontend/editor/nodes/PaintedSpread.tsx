// The canvas content of the shown spread, painted from its paint plan: the
// background, tint and plates drawn here, each layer's node supplied by the
// workspace (which knows its props and callbacks) and wrapped in a group that
// carries its name, its pointer lock and the live preview of a group gesture.
import type Konva from 'konva';
import { Fragment, type ReactNode } from 'react';
import { Group, Rect } from 'react-konva';
import type { Rect as Box } from '../../album/model';
import { noiseTexture } from '../../render/noise';
import type { PaintItem } from '../../render/paintPlan';
import { PlainPlateImage, PlateImage } from './PlateNodes';
import type { PrintGuide } from '../rules/printGuides';
import { TextCoverPatch } from './TextNodes';

// The group a layer's node lives in; the frame mover finds a frame's group by it.
export const layerGroupName = (key: string) => `zw-${key}`;

// A group move in stage pixels, or a scale by (kx, ky) about the anchor (ax, ay).
export interface LiveGroupChange {
  keys: readonly string[];
  move?: { dx: number; dy: number } | null;
  scale?: { kx: number; ky: number; ax: number; ay: number } | null;
}

// Position and scale of a member's group while a group gesture previews.
function livePlacement(live: LiveGroupChange | null | undefined, key: string) {
  if (!live?.keys.includes(key)) return { x: 0, y: 0, scaleX: 1, scaleY: 1 };
  if (live.scale) {
    const { kx, ky, ax, ay } = live.scale;
    return { x: ax * (1 - kx), y: ay * (1 - ky), scaleX: kx, scaleY: ky };
  }
  return { x: live.move?.dx ?? 0, y: live.move?.dy ?? 0, scaleX: 1, scaleY: 1 };
}

export interface PaintedSpreadProps {
  plan: readonly PaintItem[];
  W: number;
  H: number;
  // The node of one layer, with its props (blend, lock, callbacks) set by the caller.
  layer: (key: string) => ReactNode;
  // Layers locked entirely: drawn, but deaf to the pointer.
  lockedAll?: (key: string) => boolean;
  live?: LiveGroupChange | null;
  // The background photo node, when the spread has one.
  bgPhoto?: ReactNode;
  // Pointer handlers of the background (clicks, double clicks, the marquee).
  onBackgroundDown?: (e: Konva.KonvaEventObject<MouseEvent>) => void;
  onBackgroundClick?: (e: Konva.KonvaEventObject<MouseEvent>) => void;
  onBackgroundDblClick?: (e: Konva.KonvaEventObject<MouseEvent>) => void;
  onBackgroundTap?: () => void;
}

const Fill = ({ rect, color, opacity, op }: { rect: Box; color: string; opacity?: number; op?: string }) => (
  <Rect
    x={rect.x}
    y={rect.y}
    width={rect.w}
    height={rect.h}
    fill={color}
    opacity={opacity}
    globalCompositeOperation={op as GlobalCompositeOperation | undefined}
    listening={false}
  />
);

// Stable keys, so a plate or a layer keeps its node (and its loaded image) when the plan around it changes.
function itemKey(it: PaintItem, index: number): string {
  if (it.kind === 'layer') return it.key;
  if (it.kind === 'plate') return `plate-${it.plate}`;
  if (it.kind === 'patch' || it.kind === 'cover') return `${it.kind}-${it.text}`;
  return it.kind === 'tint' ? `tint-${index}` : it.kind;
}

export function PaintedSpread(props: PaintedSpreadProps) {
  const { plan, W, H } = props;
  const item = (it: PaintItem): ReactNode => {
    switch (it.kind) {
      case 'background':
        return (
          <Rect
            name="spread-bg"
            width={W}
            height={H}
            fill={it.color}
            onMouseDown={props.onBackgroundDown}
            onClick={props.onBackgroundClick}
            onDblClick={props.onBackgroundDblClick}
            onTap={props.onBackgroundTap}
          />
        );
      case 'bgPhoto':
        return props.bgPhoto ?? null;
      case 'bgPlate':
        return <PlainPlateImage url={it.url} w={W} h={H} />;
      case 'placeholder':
        return <PlainPlateImage url={it.url} x={it.rect.x} y={it.rect.y} w={it.rect.w} h={it.rect.h} />;
      case 'tint':
        return <Fill rect={it.rect} color={it.color} opacity={it.opacity} op="multiply" />;
      case 'noise':
        return (
          <Rect
            width={W}
            height={H}
            fillPatternImage={noiseTexture() as unknown as HTMLImageElement}
            fillPatternRepeat="repeat"
            opacity={it.opacity}
            globalCompositeOperation="overlay"
            listening={false}
          />
        );
      case 'patch':
        return <TextCoverPatch bgUrl={it.plate} nbox={it.nbox} coverPx={it.coverPx} fs={it.fs} fillColor={it.fill} />;
      case 'plate':
        return <PlateImage url={it.url} w={W} h={H} blend={it.blend} holes={it.holes} />;
      case 'cover':
        return <Fill rect={it.rect} color={it.color} />;
      case 'layer':
        return (
          <Group
            name={layerGroupName(it.key)}
            listening={!props.lockedAll?.(it.key)}
            {...livePlacement(props.live, it.key)}
          >
            {props.layer(it.key)}
          </Group>
        );
    }
  };
  return (
    <>
      {plan.map((it, i) => (
        <Fragment key={itemKey(it, i)}>{item(it)}</Fragment>
      ))}
    </>
  );
}

// A frame dragged without a resize is previewed by shifting its layer's group
// on the stage directly: no album write and no React render on each frame.
// An offset of (0, 0) puts it back before the move is written.
export function offsetLayerGroup(stage: Konva.Stage | null | undefined, key: string, dx: number, dy: number): void {
  const group = stage?.findOne(`.${layerGroupName(key)}`);
  if (!group) return;
  group.position({ x: dx, y: dy });
  group.getLayer()?.batchDraw();
}

// A group gesture previewed the same way: each member's group moved, or
// scaled about the anchor, on the stage alone; null puts them all back.
export function previewLayerGroups(
  stage: Konva.Stage | null | undefined,
  keys: readonly string[],
  live: LiveGroupChange | null,
): void {
  for (const key of keys) {
    const group = stage?.findOne(`.${layerGroupName(key)}`);
    if (!group) continue;
    group.setAttrs(livePlacement(live, key));
    group.getLayer()?.batchDraw();
  }
}

// The print guides over the spread; none of them takes the pointer.
export function PrintGuideNodes({ guides }: { guides: readonly PrintGuide[] }) {
  return (
    <>
      {guides.map((g, i) =>
        g.kind === 'line' ? (
          <Rect
            key={i}
            x={g.rect.x}
            y={g.rect.y}
            width={g.rect.w}
            height={g.rect.h}
            stroke={g.stroke}
            strokeWidth={1}
            dash={g.dash}
            opacity={g.opacity}
            listening={false}
          />
        ) : (
          <Fill key={i} rect={g.rect} color={g.fill} opacity={g.opacity} />
        ),
      )}
    </>
  );
}
