// The shown spread's layers put together: the paint scene of one render,
// the node of each layer in the paint order the print uses (frames in their
// shells, texts, typos and elements as content nodes, under their lock and
// blend), and which selected layers get a mover, a group box or handles.
import { Fragment, type ReactNode } from 'react';
import { parseLayerKey } from '../../album/layerKeys';
import { layerBlendOf } from '../../album/layerMaps';
import type { AlbumSettings, FrameShapeKind } from '../../album/model';
import type { CanvasTool } from '../../album/albumState';
import { PT_TO_CM } from '../../album/spreads';
import { frameTurnOf } from '../../album/slotRects';
import { isFontMissing } from '../../library/fonts';
import type { PlateInks } from '../../render/inkBoxes';
import { layerRelations, paintPlan, type LayerRelations, type PaintScene } from '../../render/paintPlan';
import { paintSceneOf } from '../../render/paintScene';
import { printTextInks, printTextModes } from '../../render/printTexts';
import type { LayoutEntry } from '../../shared/layoutCommands';
import type { ScannedFont } from '../../shared/fontCommands';
import type { ImageMeta } from '../../shared/records';
import type { Template } from '../../templates';
import { BlendContext, LockContext, lockFlagsOf } from '../nodes/layerContexts';
import { LayerShell, type LayerHandlers, type LayerShellProps } from '../nodes/layerNodes';
import { handleRules } from '../rules/nodeHandles';
import type { ShownSpread } from '../rules/shownSpread';
import type { WorkspaceLayout } from '../rules/workspaceLayout';
import type { PhotoDrag } from '../tools/photoDrag';
import {
  AddedTextLayer,
  ElementLayer,
  isContentKind,
  TemplateTextLayer,
  TypoLayer,
  type LayerCallbackSets,
} from './ContentLayers';
import { placeholderBackground } from './placeholderBackground';
import { handledNodeOf, type HandleTarget } from './SelectionHandles';

export interface PaintInput {
  shown: ShownSpread;
  // The template with its plates composed, when they are.
  template: Template;
  size: string | null;
  W: number;
  H: number;
  bgColor: string;
  plateInks: PlateInks;
  libraryLayouts: readonly LayoutEntry[];
  // The template text the inline editor has open, drawn by the editor alone.
  editingText: number | null;
}

export function spreadPaint({
  shown,
  template,
  size,
  W,
  H,
  bgColor,
  plateInks,
  libraryLayouts,
  editingText,
}: PaintInput) {
  const { spread } = shown;
  // Texts moved off their plate get the patch over their old place, as in print.
  const inks = printTextInks(template, spread, H, printTextModes(template, spread, false), plateInks);
  const placeholder = placeholderBackground(template, libraryLayouts, shown.letterbox, W, H);
  const scene = paintSceneOf({ spread, size, template, W, H, bgColor, editingText, inks, placeholder });
  return { scene, plan: paintPlan(scene), relations: layerRelations(scene) };
}

export interface LayerEnv {
  shown: ShownSpread;
  layout: WorkspaceLayout;
  paintTemplate: Template;
  scene: PaintScene;
  relations: LayerRelations;
  plateInks: PlateInks;
  W: number;
  H: number;
  selected: ReadonlySet<string>;
  draggable: boolean;
  tool: CanvasTool;
  cropSlot: number | null;
  handlers: LayerHandlers;
  callbacks: LayerCallbackSets;
  imageById: ReadonlyMap<string, ImageMeta>;
  imageVersions: Readonly<Record<string, number>>;
  photoDrag: PhotoDrag | null;
  settings: AlbumSettings;
  previewFont: string | null;
  fontIndex: readonly ScannedFont[];
  // Rises when the album's fonts can be measured.
  fontsMeasured: number;
  editingKey: string | null;
  autoEditKey: string | null;
}

// The node of one layer, or null for a key the spread does not draw.
export function layerNodeOf(env: LayerEnv): (key: string) => ReactNode {
  const { shown, layout, W, H, selected } = env;
  const { spread } = shown;
  const g = layout.geometry;

  const layerProps = (key: string): LayerShellProps | null => {
    const ref = parseLayerKey(key);
    const p = layout.placement(key);
    if (ref?.kind !== 's' || !p) return null;
    const lock = lockFlagsOf(spread.locks?.[key]);
    const base = {
      layerKey: key,
      box: p.box,
      pivot: p.pivot,
      rotDeg: p.rotDeg,
      stageH: H,
      selected: selected.has(key),
      draggable: env.draggable && !lock?.pos,
      listening: !spread.locks?.[key]?.all,
      handlers: env.handlers,
    };
    const id = spread.imageIds[ref.index];
    const image = id ? env.imageById.get(id) : undefined;
    const slot = shown.template.slots[ref.index];
    const pxPerCm = g.pxPerCm ?? 0;
    const drag = env.photoDrag;
    return {
      ...base,
      image,
      imageVersion: image ? env.imageVersions[image.path] : undefined,
      transform: spread.transforms[ref.index],
      crop: env.cropSlot === ref.index,
      dropTarget: !!drag && drag.target === ref.index && drag.from !== ref.index,
      ppi: pxPerCm > 0 ? pxPerCm * 2.54 : undefined,
      ptPx: pxPerCm * PT_TO_CM,
      borderPx: (env.settings.borderPt ?? 0) * PT_TO_CM * pxPerCm,
      borderColor: env.settings.borderColor,
      bgBehind: !!spread.bgImageId,
      frameRot: frameTurnOf(spread.slotRects, shown.template.slots, ref.index),
      shape: spread.slotRects?.[ref.index]?.shape ?? (slot?.shape as FrameShapeKind | undefined),
      maskUrl: spread.slotRects?.[ref.index]?.shape || slot?.shape ? undefined : slot?.maskUrl,
    };
  };

  const contentNode = (key: string) => {
    const ref = parseLayerKey(key);
    if (!ref) return null;
    const { paintTemplate, scene, relations, previewFont, editingKey } = env;
    const common = { cb: env.callbacks.of(key), W, H, selected: selected.has(key), editable: env.tool === 'select' };
    const font = (f: string | undefined) => (common.selected && previewFont) || f || undefined;
    if (ref.kind === 't') {
      const text = paintTemplate.texts[ref.index];
      const edit = spread.textEdits[ref.index];
      const family = edit?.font ?? text?.font;
      return text ? (
        <TemplateTextLayer
          {...common}
          index={ref.index}
          template={paintTemplate}
          text={text}
          edit={edit}
          bgInk={env.plateInks.bg[ref.index]}
          bakedMode={scene.bakedTexts && !scene.bgPhoto}
          bgPhoto={scene.bgPhoto}
          hidden={relations.hidden.has(key)}
          underPhoto={relations.underPhoto.has(key)}
          overlapsTouched={relations.overlapsTouched(ref.index)}
          fontMissing={isFontMissing(family, env.fontIndex)}
          previewFont={common.selected ? previewFont : null}
          editing={editingKey === key}
        />
      ) : null;
    }
    if (ref.kind === 'a') {
      const added = spread.addedTexts.find((t) => t.id === ref.id);
      return added ? (
        <AddedTextLayer
          {...common}
          added={added}
          font={font(added.font)}
          editing={editingKey === key}
          autoEdit={env.autoEditKey === key}
        />
      ) : null;
    }
    if (ref.kind === 'y') {
      const pt = spread.typos.find((t) => t.id === ref.id);
      return pt ? <TypoLayer {...common} pt={pt} /> : null;
    }
    if (ref.kind !== 'e') return null;
    const pe = spread.elements?.find((e) => e.id === ref.id);
    return pe ? <ElementLayer {...common} pe={pe} /> : null;
  };

  return (key: string) => {
    const props = isContentKind(key) ? null : layerProps(key);
    const content = props ? null : contentNode(key);
    if (!props && !content) return null;
    const blend = layerBlendOf(spread, key);
    const locks = lockFlagsOf(spread.locks?.[key]);
    let node = props ? <LayerShell {...props} /> : content!;
    if (locks) node = <LockContext.Provider value={locks}>{node}</LockContext.Provider>;
    if (blend) node = <BlendContext.Provider value={blend}>{node}</BlendContext.Provider>;
    // A canvas text measures its lines once; a new node measures them in the fonts now loaded.
    return content ? <Fragment key={env.fontsMeasured}>{node}</Fragment> : node;
  };
}

export interface SelectionMarks {
  // The selected frame the frame mover sits on.
  moverSlot: number | null;
  // Two or more selected layers on the spread: the group box frames them.
  groupShown: boolean;
  handleTarget: HandleTarget | null;
}

export function selectionMarks(
  shown: ShownSpread,
  layout: WorkspaceLayout,
  s: {
    selection: readonly string[];
    selected: ReadonlySet<string>;
    selectedSlot: number | null;
    cropSlot: number | null;
    tool: CanvasTool;
    editingKey: string | null;
  },
): SelectionMarks {
  const { spread } = shown;
  const { selection, selected, selectedSlot, cropSlot, tool, editingKey } = s;
  // The frame mover sits on the selected frame unless its photo is being cropped.
  const moverSlot =
    selectedSlot !== null && cropSlot !== selectedSlot && tool === 'select' && layout.placement(`s${selectedSlot}`)
      ? selectedSlot
      : null;
  const groupShown = selection.filter((key) => layout.bounds(key)).length >= 2;
  // One selected text, typo or element has handles; a frame has its own mover.
  const single = selection.length === 0 && selected.size === 1 ? [...selected][0] : null;
  const handled = single && isContentKind(single) && editingKey !== single ? handledNodeOf(spread, single) : null;
  const handleTarget: HandleTarget | null =
    handled && single && tool === 'select'
      ? { key: single, rules: handleRules(handled, !!lockFlagsOf(spread.locks?.[single])?.pos) }
      : null;
  return { moverSlot, groupShown, handleTarget };
}
