// What the workspace draws over the canvas in the page itself: over the
// sheet (the spine, the snap guides, the marquee, the view and drawing tools,
// the anchor badge, the group box, the background photo's edit, the drop
// hint, the inline text editor) and over the whole area (the rulers, the tip
// and notices, the canvas menu, the dragged photo, the swap hint and the
// background colour picker).
import type Konva from 'konva';
import type { RefObject } from 'react';
import type { CanvasTool } from '../../album/albumState';
import type { Rect, Spread } from '../../album/model';
import { resolveSpreadBg } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import type { ImageMeta } from '../../shared/records';
import { translate } from '../../shared/translate';
import { ColorPopover } from '../panels/color/ColorPicker';
import { backgroundChange } from '../rules/canvasGestures';
import type { RulerGuideLists } from '../rules/rulerMath';
import type { SnapScene } from '../rules/snapping';
import { InlineTextEditor, type InlineEditorState } from '../text/InlineTextEditor';
import { BackgroundEditLayer } from '../tools/BackgroundEditLayer';
import type { DropHint } from '../tools/canvasDrop';
import { GroupBox } from '../tools/GroupBox';
import { PhotoDragGhost } from '../tools/photoDrag';
import { RulerGuides } from '../tools/RulerGuides';
import { SelectionOverflow } from '../tools/SelectionOverflow';
import { SnapGuidesOverlay, type BadgeCompute } from '../tools/SnapGuidesOverlay';
import { CanvasNoticeView, DropHintView } from '../tools/useCanvasDrops';
import { DrawOverlay, ViewToolOverlay } from '../tools/workspaceTools';
import { CanvasMenuView, type OpenMenu } from './CanvasMenus';
import { CanvasTip } from './CanvasTip';
import type { BackgroundPickerAt } from './useBackgroundPicker';

export interface SheetOverlaysProps {
  spread: Spread;
  W: number;
  H: number;
  pad: number;
  twoPage: boolean;
  tool: CanvasTool;
  stageRef: RefObject<Konva.Stage | null>;
  scrollRef: RefObject<HTMLDivElement | null>;
  actualZoom: number;
  badgeCompute: RefObject<BadgeCompute>;
  marqueeBand: Rect | null;
  onViewMenu(x: number, y: number): void;
  onDrawn(which: 'drawSlot' | 'drawShape', r: Rect): void;
  // The box of the frame the others align to.
  anchorCell: Rect | null | undefined;
  selection: readonly string[];
  groupShown: boolean;
  bounds(key: string): Rect | null;
  sceneOf(): SnapScene | null;
  bgEdit: { open: boolean; close(): void };
  bgPhoto: ImageMeta | undefined;
  dropHint: DropHint;
  editing: InlineEditorState['editing'];
}

export function SheetOverlays(props: SheetOverlaysProps) {
  const { spread, W, H, tool, stageRef, scrollRef, anchorCell, bgPhoto, editing } = props;
  return (
    <>
      {props.twoPage && <span className="spine" />}
      <SnapGuidesOverlay compute={props.badgeCompute} />
      {props.marqueeBand && (
        <div
          className="marquee-box"
          style={{
            left: props.marqueeBand.x,
            top: props.marqueeBand.y,
            width: props.marqueeBand.w,
            height: props.marqueeBand.h,
          }}
        />
      )}
      {(tool === 'hand' || tool === 'zoom' || tool === 'loupe') && (
        <ViewToolOverlay
          tool={tool}
          stageRef={stageRef}
          scrollRef={scrollRef}
          actualZoom={props.actualZoom}
          onMenu={props.onViewMenu}
        />
      )}
      {(tool === 'drawSlot' || tool === 'drawShape') && <DrawOverlay tool={tool} onDrawn={props.onDrawn} />}
      {anchorCell && (
        <div
          className="anchor-badge"
          title={translate('Anchor frame — other frames align to this one')}
          style={{ left: anchorCell.x + 6, top: anchorCell.y + 6 }}
        >
          {'⚓ ' + translate('Anchor')}
        </div>
      )}
      <SelectionOverflow stageRef={stageRef} scrollRef={scrollRef} />
      {props.groupShown && tool === 'select' && (
        <GroupBox
          keys={props.selection}
          bounds={props.bounds}
          stage={{ W, H, pad: props.pad }}
          stageRef={stageRef}
          scene={props.sceneOf}
        />
      )}
      {props.bgEdit.open && bgPhoto && (
        <BackgroundEditLayer
          key={spread.id}
          stageRef={stageRef}
          img={bgPhoto}
          t={spread.bgTransform}
          w={W}
          h={H}
          onDone={props.bgEdit.close}
        />
      )}
      <DropHintView hint={props.dropHint} />
      {editing && <InlineTextEditor key={editing.opening.key} opening={editing.opening} session={editing.session} />}
    </>
  );
}

export interface AreaOverlaysProps {
  spread: Spread;
  bgColor: string;
  W: number;
  H: number;
  pxPerCm: number | null | undefined;
  // The rulers, with the guides of the shown spread, when they are shown.
  rulers: { guides: RulerGuideLists; onChange(guides: RulerGuideLists): void; x: number; y: number } | null;
  menu: OpenMenu | null;
  closeMenu(): void;
  actualZoom: number;
  photoDrag: { ghostRef: (el: HTMLElement | null) => void; thumb: string | undefined } | null;
  swapping: boolean;
  bgPicker: BackgroundPickerAt | null;
  closeBgPicker(): void;
}

export function AreaOverlays(props: AreaOverlaysProps) {
  const { spread, bgColor, rulers, photoDrag, bgPicker } = props;
  const bg = resolveSpreadBg(spread, bgColor);
  return (
    <>
      {rulers && (
        <RulerGuides
          stageW={props.W}
          stageH={props.H}
          pxPerCm={props.pxPerCm ?? undefined}
          guides={rulers.guides}
          onChange={rulers.onChange}
          offsetX={rulers.x}
          offsetY={rulers.y}
        />
      )}
      <CanvasTip />
      <CanvasNoticeView />
      <CanvasMenuView menu={props.menu} close={props.closeMenu} actualZoom={props.actualZoom} />
      {photoDrag && <PhotoDragGhost ghostRef={photoDrag.ghostRef} thumb={photoDrag.thumb} />}
      {props.swapping && (
        <div className="swap-hint">{translate('Swap photo: click the target slot · Esc to cancel')}</div>
      )}
      {bgPicker && (
        <ColorPopover
          at={{ x: bgPicker.x, y: bgPicker.y }}
          value={bgPicker.side === 'right' ? bg.colorB : bg.color || '#ffffff'}
          onChange={(color) =>
            useAlbum.getState().setSpreadBg(backgroundChange(bgPicker.side, color, resolveSpreadBg(spread, bgColor)))
          }
          onClose={props.closeBgPicker}
        />
      )}
    </>
  );
}
