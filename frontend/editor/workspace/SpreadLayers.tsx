// The canvas layers of the shown spread, bottom to top: the painted spread
// with the handles of a selected text, typo or element; the outlines of the
// other selected layers; the frame mover; the print guides.
import type Konva from 'konva';
import type { ReactNode, RefObject } from 'react';
import { Group, Layer, Rect as KonvaRect } from 'react-konva';
import type { AlbumSettings } from '../../album/model';
import { frameTurnOf } from '../../album/slotRects';
import type { PaintItem } from '../../render/paintPlan';
import type { ImageMeta } from '../../shared/records';
import { ACCENT } from '../nodes/handleStyle';
import type { LayerHandlers } from '../nodes/layerNodes';
import { PaintedSpread, PrintGuideNodes } from '../nodes/PaintedSpread';
import { BackgroundPhotoNode } from '../nodes/PlateNodes';
import { printGuidesOf } from '../rules/printGuides';
import type { ShownSpread } from '../rules/shownSpread';
import type { SnapScene } from '../rules/snapping';
import type { WorkspaceLayout } from '../rules/workspaceLayout';
import { SelectedFrameMover } from '../tools/SelectedFrameMover';
import type { NodeRegistry } from './ContentLayers';
import type { SelectionMarks } from './layerAssembly';
import { SelectionHandles } from './SelectionHandles';

export interface SpreadLayersProps {
  shown: ShownSpread;
  layout: WorkspaceLayout;
  W: number;
  H: number;
  plan: readonly PaintItem[];
  layerNode: (key: string) => ReactNode;
  bgPhoto: ImageMeta | undefined;
  selected: ReadonlySet<string>;
  marks: SelectionMarks;
  registry: NodeRegistry;
  handlers: LayerHandlers;
  stageRef: RefObject<Konva.Stage | null>;
  sceneOf(): SnapScene | null;
  settings: AlbumSettings;
  showBleed: boolean;
  onBackgroundDown(e: Konva.KonvaEventObject<MouseEvent>): void;
  onBackgroundClick(e: Konva.KonvaEventObject<MouseEvent>): void;
  onBackgroundDblClick(e: Konva.KonvaEventObject<MouseEvent>): void;
  onBackgroundTap(): void;
}

export function SpreadLayers(props: SpreadLayersProps) {
  const { shown, layout, W, H, selected, marks, stageRef, settings } = props;
  const { spread } = shown;
  const g = layout.geometry;
  const { moverSlot, groupShown, handleTarget } = marks;
  const moverKey = moverSlot === null ? null : `s${moverSlot}`;
  const printGuides = printGuidesOf({
    showBleed: props.showBleed,
    pxPerCm: g.pxPerCm,
    trimMm: settings.trimMm ?? 0,
    safeMm: settings.safeMm ?? 0,
    twoPage: g.pages === 2,
    W,
    H,
  });
  return (
    <>
      <Layer>
        <PaintedSpread
          plan={props.plan}
          W={W}
          H={H}
          layer={props.layerNode}
          lockedAll={(key) => !!spread.locks?.[key]?.all}
          bgPhoto={
            spread.bgImageId ? <BackgroundPhotoNode img={props.bgPhoto} w={W} h={H} t={spread.bgTransform} /> : null
          }
          onBackgroundDown={props.onBackgroundDown}
          onBackgroundClick={props.onBackgroundClick}
          onBackgroundDblClick={props.onBackgroundDblClick}
          onBackgroundTap={props.onBackgroundTap}
        />
        <SelectionHandles registry={props.registry} target={handleTarget} />
      </Layer>
      <Layer listening={false}>
        <Group>
          {[...selected].map((key) => {
            // The frame mover, the group box and the handles draw their outlines themselves.
            const b = key === moverKey || groupShown || key === handleTarget?.key ? null : layout.bounds(key);
            return b ? (
              <KonvaRect
                key={key}
                x={b.x}
                y={b.y}
                width={b.w}
                height={b.h}
                stroke={ACCENT}
                strokeWidth={1.5}
                perfectDrawEnabled={false}
              />
            ) : null;
          })}
        </Group>
      </Layer>
      {/* Without a mover it is empty: no hit canvas to clear on every draw. */}
      <Layer listening={moverSlot !== null}>
        {moverSlot !== null && (
          <SelectedFrameMover
            key={moverSlot}
            slot={moverSlot}
            spread={spread}
            turn={frameTurnOf(spread.slotRects, shown.template.slots, moverSlot)}
            layout={layout}
            stageRef={stageRef}
            scene={props.sceneOf}
            onClick={(e) => props.handlers.click(`s${moverSlot}`, e)}
          />
        )}
      </Layer>
      {printGuides.length > 0 && (
        <Layer listening={false}>
          <PrintGuideNodes guides={printGuides} />
        </Layer>
      )}
    </>
  );
}
