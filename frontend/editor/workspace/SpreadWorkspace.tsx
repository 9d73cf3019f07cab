// The centre of the editor: the current spread on a canvas stage, fitted
// into the area and zoomed, with the tools, the selection gestures, the
// layout mode and everything drawn over the stage. Pointer, wheel and key
// input become album store actions; nodes report in stage pixels and the
// workspace turns that into the album's fractions.
import type Konva from 'konva';
import { Fragment, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Layer, Rect as KonvaRect, Stage, Group } from 'react-konva';
import { beginColorDrag, endColorDrag } from '../../album/colorDrag';
import { parseLayerKey } from '../../album/layerKeys';
import { layerBlendOf } from '../../album/layerMaps';
import type { FrameShapeKind, Rect } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { selectionKeysOf } from '../../album/selectionActions';
import { orderKeys, resolveSpreadBg, PT_TO_CM } from '../../album/spreads';
import { frameTurnOf } from '../../album/slotRects';
import { useAlbum } from '../../album/store';
import { layerRelations, paintPlan } from '../../render/paintPlan';
import { paintSceneOf } from '../../render/paintScene';
import { useFonts } from '../../shared/fontStore';
import { isFontMissing } from '../../library/fonts';
import { translate } from '../../shared/translate';
import { isAltHeld } from '../tools/altKey';
import { backgroundChange, backgroundSideAt, type BackgroundSide } from '../rules/canvasGestures';
import { setCanvasKeyStage } from '../tools/canvasCommands';
import { CanvasTip } from './CanvasTip';
import { printTextInks, printTextModes } from '../../render/printTexts';
import { ColorPopover } from '../panels/color/ColorPicker';
import {
  AddedTextLayer,
  ElementLayer,
  isContentKind,
  NodeRegistry,
  TemplateTextLayer,
  TypoLayer,
  useLayerCallbacks,
} from './ContentLayers';
import { InlineTextEditor, useInlineEditor } from '../text/InlineTextEditor';
import { handleRules } from '../rules/nodeHandles';
import { handledNodeOf, SelectionHandles, type HandleTarget } from './SelectionHandles';
import { ACCENT } from '../nodes/handleStyle';
import { BlendContext, LockContext, lockFlagsOf } from '../nodes/layerContexts';
import { LayerShell, type LayerHandlers, type LayerShellProps } from '../nodes/layerNodes';
import { LayoutBar } from '../design/LayoutBar';
import { offsetLayerGroup, PaintedSpread, PrintGuideNodes } from '../nodes/PaintedSpread';
import { printGuidesOf } from '../rules/printGuides';
import { RULER_PX, type RulerGuideLists } from '../rules/rulerMath';
import { RulerGuides } from '../tools/RulerGuides';
import { useStageOffset } from '../tools/useStageOffset';
import { BackgroundEditLayer } from '../tools/BackgroundEditLayer';
import { useBackgroundEdit } from '../tools/backgroundEditSwitch';
import { BackgroundPhotoNode } from '../nodes/PlateNodes';
import { PhotoDragGhost, usePhotoDrag } from '../tools/photoDrag';
import { SelectedFrameMover } from '../tools/SelectedFrameMover';
import { GroupBox } from '../tools/GroupBox';
import { setPickerStage } from '../panels/color/pickerStage';
import { SelectionOverflow } from '../tools/SelectionOverflow';
import './workspace.css';
import { resolveShownSpread } from '../rules/shownSpread';
import { useLibraryTemplateCompletion } from '../design/libraryCompletion';
import { useLibrary } from '../../library/libraryStore';
import { placeholderBackground } from './placeholderBackground';
import { usePlateInks } from './usePlateInks';
import { distanceBadges, snapDrawn, snapMove } from '../rules/snapping';
import { onGuides, onMeasure, useGuidePusher } from '../tools/snapGuides';
import { SnapGuidesOverlay, type BadgeCompute } from '../tools/SnapGuidesOverlay';
import { useLatest } from '../../shared/useLatest';
import { useWorkspaceInput, useAreaSize, useModifierHeld } from '../tools/useWorkspaceInput';
import { useMarquee } from '../tools/useMarquee';
import { useFittedPlates } from '../nodes/fittedPlates';
import { frameSelect, layerSelect, selectLayerByKey } from '../tools/workspaceSelection';
import { actualSizeZoom, fitStage, measureSpread, slotFromPx } from '../../render/workspaceGeometry';
import { snapSceneOf, workspaceLayout, type WorkspaceLayout } from '../rules/workspaceLayout';
import { DrawOverlay, isDrawnBigEnough, ViewToolOverlay } from '../tools/workspaceTools';
import { CanvasNoticeView, DropHintView, useCanvasDrops } from '../tools/useCanvasDrops';
import { CanvasMenuView, menuClickedWithin, useCanvasMenus } from './CanvasMenus';
import { BG_EDIT_EVENT, EDIT_TAB_EVENT } from '../../shared/events';

const NO_GUIDES: RulerGuideLists = { v: [], h: [] };

interface DragStart {
  x: number;
  y: number;
  bounds: Rect;
}

export function SpreadWorkspace() {
  const spreads = useAlbum((s) => s.spreads);
  const currentIndex = useAlbum((s) => s.currentIndex);
  const size = useAlbum((s) => s.size);
  const images = useAlbum((s) => s.images);
  const bgColor = useAlbum((s) => s.bgColor);
  const settings = useAlbum((s) => s.settings);
  const viewZoom = useAlbum((s) => s.viewZoom);
  const tool = useAlbum((s) => s.tool);
  const layoutMode = useAlbum((s) => s.spreadSelected);
  const previewTemplateId = useAlbum((s) => s.previewTemplateId);
  const showRuler = useAlbum((s) => s.showRuler);
  const showBleed = useAlbum((s) => s.showBleed);
  const swapSource = useAlbum((s) => s.swapSource);
  const alignAnchor = useAlbum((s) => s.alignAnchor);
  const selection = useAlbum((s) => s.multiSel);
  const selectedSlot = useAlbum((s) => s.selectedSlot);
  const selectedText = useAlbum((s) => s.selectedText);
  const selectedTypo = useAlbum((s) => s.selectedTypo);
  const selectedElement = useAlbum((s) => s.selectedElement);
  const cropSlot = useAlbum((s) => s.cropSlot);
  const imageVersions = useAlbum((s) => s.imageVersions);
  const previewFont = useAlbum((s) => s.previewFont);
  const fontIndex = useFonts((s) => s.index);
  // Rises when the album's fonts can be measured: texts laid out before are laid out again.
  const fontsMeasured = useFonts((s) => s.measured);

  const current = spreads[currentIndex];
  const completedTemplates = useLibraryTemplateCompletion(previewTemplateId ?? current?.templateId);
  const shown = useMemo(
    () => resolveShownSpread(current, previewTemplateId, size),
    // A completed library template is a new registry entry the album's records do not show.
    [current, previewTemplateId, size, completedTemplates], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const platedTemplate = useFittedPlates(shown);
  const plateInks = usePlateInks(platedTemplate ?? shown?.template ?? null);
  const libraryLayouts = useLibrary((s) => s.layouts);
  const [rootRef, area] = useAreaSize<HTMLDivElement>([layoutMode, showRuler, !!shown]);
  const stageRef = useRef<Konva.Stage>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const modifierHeld = useModifierHeld();

  const measure = shown ? measureSpread(shown.spread, shown.template, size) : null;
  const fit = fitStage(area.w, area.h, measure?.aspect ?? 2, viewZoom);
  const { W, H } = fit;
  const actualZoom = actualSizeZoom(measure?.cm?.h, fit.fitH);
  const borderPt = settings.borderPt;
  const layout = useMemo(
    () => (shown ? workspaceLayout(shown, size, { W, H }, { borderPt }, plateInks.bg) : null),
    // Text boxes are measured in their fonts.
    [shown, size, W, H, borderPt, fontsMeasured, plateInks], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const layoutRef = useLatest<WorkspaceLayout | null>(layout);
  const shownRef = useLatest(shown);
  const drops = useCanvasDrops(() =>
    shownRef.current && layoutRef.current
      ? { spread: shownRef.current.spread, geometry: layoutRef.current.geometry }
      : null,
  );
  const menus = useCanvasMenus({ stageRef, layoutRef, shownRef });

  // Ruler guides per spread id, in memory only: they are never saved.
  const [guidesBySpread, setGuidesBySpread] = useState<Readonly<Record<string, RulerGuideLists>>>({});
  const rulerGuides = (current && guidesBySpread[current.id]) || NO_GUIDES;
  const currentId = current?.id;
  // One callback per shown spread, so the memoised rulers are not rendered again on every change.
  const onRulerGuides = useCallback(
    (guides: RulerGuideLists) => {
      if (currentId !== undefined) setGuidesBySpread((all) => ({ ...all, [currentId]: guides }));
    },
    [currentId],
  );
  const hostRef = useRef<HTMLDivElement>(null);
  const stageOffset = useStageOffset({ root: rootRef, host: hostRef, scroll: scrollRef }, [
    !!shown,
    layoutMode,
    showRuler,
    area.w,
    area.h,
    W,
    H,
  ]);

  const sceneOf = useCallback(() => {
    const s = useAlbum.getState();
    return layoutRef.current && snapSceneOf(layoutRef.current, rulerGuides, s, isAltHeld());
  }, [rulerGuides, layoutRef]);
  const badgeCompute = useLatest<BadgeCompute>((rect, key) => {
    const scene = sceneOf();
    return scene ? distanceBadges(scene, rect, key) : [];
  });

  useWorkspaceInput({ hostAvailable: !!shown, actualZoom, stageRef });

  // The stage the canvas keys nudge against, and the one the colour picker samples.
  const stageForKeys = useLatest({ W, H, pad: layout?.geometry.pad ?? 0 });
  useEffect(() => {
    setCanvasKeyStage(() => (stageRef.current ? stageForKeys.current : null));
    return () => setCanvasKeyStage(null);
  }, [stageForKeys]);
  useEffect(() => {
    setPickerStage(stageRef.current);
    return () => setPickerStage(null);
  }, [!!shown]); // eslint-disable-line react-hooks/exhaustive-deps

  // Background colour picker; it belongs to one spread and closes when another is shown.
  const [picker, setBgPicker] = useState<{ x: number; y: number; side: BackgroundSide; spreadId: string } | null>(null);
  const bgPicker = picker && picker.spreadId === current?.id ? picker : null;
  // Leaving the layout mode (Escape, a click elsewhere) closes it too.
  useEffect(
    () =>
      useAlbum.subscribe((s, before) => {
        if (before.spreadSelected && !s.spreadSelected) setBgPicker(null);
      }),
    [],
  );

  const marquee = useMarquee(stageRef, layoutRef, modifierHeld);

  const pusher = useGuidePusher(onGuides, onMeasure);
  const dragStart = useRef<DragStart | null>(null);
  const photoDrag = usePhotoDrag(stageRef, layoutRef);
  const pressPhoto = useLatest(photoDrag.press);
  const bgEdit = useBackgroundEdit(current?.id, !!shown?.spread.bgImageId);
  const imageById = useMemo(() => new Map<string, ImageMeta>(images.map((im) => [im.id, im])), [images]);

  // Texts, typos and elements: their nodes, their handles and the inline text editor.
  const [nodeRegistry] = useState(() => new NodeRegistry());
  const inline = useInlineEditor();
  const layerCallbacks = useLayerCallbacks(
    {
      sceneOf,
      modifierHeld: () => modifierHeld.current,
      openEditor: inline.open,
      startEdit: (key) => inline.openAdded(key, { W, H }),
    },
    nodeRegistry,
  );

  // Handlers shared by every layer node; one object for the workspace's life,
  // so they never break the nodes' memoisation.
  const handlers = useMemo<LayerHandlers>(() => {
    const clickScene = () => {
      const l = layoutRef.current!;
      const spread = resolveShownSpread(
        useAlbum.getState().spreads[useAlbum.getState().currentIndex],
        useAlbum.getState().previewTemplateId,
        useAlbum.getState().size,
      )?.spread;
      return {
        paintOrder: orderKeys(spread?.zOrder, l.keys),
        hidden: l.hidden,
        bounds: l.bounds,
        hasPhoto: (i: number) => !!spread?.imageIds[i],
      };
    };
    const pointOf = () => stageRef.current?.getPointerPosition() ?? { x: 0, y: 0 };
    const secondary = (e: Konva.KonvaEventObject<MouseEvent | TouchEvent>) => 'button' in e.evt && e.evt.button === 2;
    const withModifier = (e: Konva.KonvaEventObject<MouseEvent | TouchEvent>) =>
      modifierHeld.current || e.evt.shiftKey || e.evt.ctrlKey || e.evt.metaKey;
    return {
      press(key, e) {
        const ref = parseLayerKey(key);
        if (secondary(e) || ref?.kind !== 's' || useAlbum.getState().cropSlot === ref.index) return;
        // A press on a selected frame keeps the selection, so a drag moves every
        // selected layer; a click without a drag then selects the frame alone.
        if (!withModifier(e) && selectionKeysOf(useAlbum.getState()).includes(key)) return;
        frameSelect(ref.index, withModifier(e), null, clickScene());
      },
      click(key, e) {
        if (secondary(e)) return;
        const ref = parseLayerKey(key);
        if (ref?.kind === 's')
          frameSelect(ref.index, withModifier(e), { point: pointOf(), alt: e.evt.altKey }, clickScene());
        else layerSelect(key, withModifier(e));
      },
      beginPhotoMove(key, clientX, clientY) {
        const ref = parseLayerKey(key);
        if (ref?.kind === 's') pressPhoto.current(ref.index, clientX, clientY);
      },
      dblclick(key) {
        const ref = parseLayerKey(key);
        if (ref?.kind === 's') window.dispatchEvent(new CustomEvent(EDIT_TAB_EVENT, { detail: 'layout' }));
      },
      dragStart(key, node) {
        const l = layoutRef.current;
        const bounds = l?.bounds(key);
        if (!bounds) return;
        if (!selectionKeysOf(useAlbum.getState()).includes(key)) selectLayerByKey(key);
        dragStart.current = { x: node.x(), y: node.y(), bounds };
        beginColorDrag();
      },
      dragMove(key, node) {
        const start = dragStart.current;
        const scene = sceneOf();
        if (!start || !scene) return;
        const moved = {
          ...start.bounds,
          x: start.bounds.x + node.x() - start.x,
          y: start.bounds.y + node.y() - start.y,
        };
        const snap = snapMove(scene, moved, key);
        node.position({ x: start.x + snap.x - start.bounds.x, y: start.y + snap.y - start.bounds.y });
        // The other selected layers follow on the stage alone, until the release writes them all.
        for (const other of selectionKeysOf(useAlbum.getState()))
          if (other !== key)
            offsetLayerGroup(stageRef.current, other, snap.x - start.bounds.x, snap.y - start.bounds.y);
        pusher.push({ v: snap.v, h: snap.h }, { ...moved, x: snap.x, y: snap.y }, key);
      },
      dragEnd(_key, node) {
        const start = dragStart.current;
        const l = layoutRef.current;
        dragStart.current = null;
        pusher.clear();
        if (!start || !l) return endColorDrag();
        const dx = node.x() - start.x;
        const dy = node.y() - start.y;
        // The store places the layers; the nodes go back until they re-render there.
        node.position({ x: start.x, y: start.y });
        for (const other of selectionKeysOf(useAlbum.getState())) offsetLayerGroup(stageRef.current, other, 0, 0);
        const g = l.geometry;
        useAlbum.getState().nudgeSelection({
          slot: { dx: dx / Math.max(1, g.innerW), dy: dy / Math.max(1, g.innerH) },
          stage: { dx: dx / Math.max(1, g.W), dy: dy / Math.max(1, g.H) },
        });
        endColorDrag();
      },
    };
  }, [modifierHeld, sceneOf, pusher, layoutRef, pressPhoto]);

  if (!shown || !layout) {
    return (
      <div className="canvas-wrap" ref={rootRef}>
        <div className="canvas-hint">{translate('No layout yet — drag a photo from the tray onto the spread.')}</div>
      </div>
    );
  }

  const { spread } = shown;
  const g = layout.geometry;
  const selected = new Set(
    selection.length
      ? selection
      : selectionKeysOf({ multiSel: [], selectedSlot, selectedText, selectedTypo, selectedElement } as never),
  );
  const bg = resolveSpreadBg(spread, bgColor);
  const draggable = layoutMode && tool === 'select' && cropSlot === null;

  const onBackgroundClick = (e: Konva.KonvaEventObject<MouseEvent>) => {
    if (e.evt.button === 2 || marquee.swallowClick()) return;
    if (modifierHeld.current || e.evt.shiftKey || e.evt.ctrlKey || e.evt.metaKey) return;
    const s = useAlbum.getState();
    s.selectSpread();
    s.setCropSlot(null);
  };
  const onBackgroundDblClick = (e: Konva.KonvaEventObject<MouseEvent>) => {
    if (modifierHeld.current || e.evt.shiftKey || e.evt.ctrlKey || e.evt.metaKey) return;
    if (spread.bgImageId) return void window.dispatchEvent(new Event(BG_EDIT_EVENT));
    const p = stageRef.current?.getPointerPosition();
    if (!p) return;
    setBgPicker({
      x: e.evt.clientX + 12,
      y: e.evt.clientY + 12,
      side: backgroundSideAt(p.x / Math.max(1, W)),
      spreadId: spread.id,
    });
  };
  const onDrawn = (which: 'drawSlot' | 'drawShape', r: Rect) => {
    const s = useAlbum.getState();
    if (!isDrawnBigEnough(which, r)) return;
    if (which === 'drawShape') {
      s.addShapeElement({ x: r.x / W, y: r.y / H, w: r.w / W, ratioWH: r.w / r.h }, s.shapeKind);
    } else {
      const scene = sceneOf();
      const snapped = scene ? snapDrawn(scene, r) : r;
      s.addDrawnSlot(slotFromPx({ ...g, gap: 0 }, snapped));
    }
    s.setTool('select');
  };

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
      draggable: draggable && !lock?.pos,
      listening: !spread.locks?.[key]?.all,
      handlers,
    };
    const id = spread.imageIds[ref.index];
    const image = id ? imageById.get(id) : undefined;
    const slot = shown.template.slots[ref.index];
    const pxPerCm = g.pxPerCm ?? 0;
    return {
      ...base,
      image,
      imageVersion: image ? imageVersions[image.path] : undefined,
      transform: spread.transforms[ref.index],
      crop: cropSlot === ref.index,
      dropTarget: !!photoDrag.drag && photoDrag.drag.target === ref.index && photoDrag.drag.from !== ref.index,
      ppi: pxPerCm > 0 ? pxPerCm * 2.54 : undefined,
      ptPx: pxPerCm * PT_TO_CM,
      borderPx: (settings.borderPt ?? 0) * PT_TO_CM * pxPerCm,
      borderColor: settings.borderColor,
      bgBehind: !!spread.bgImageId,
      frameRot: frameTurnOf(spread.slotRects, shown.template.slots, ref.index),
      shape: spread.slotRects?.[ref.index]?.shape ?? (slot?.shape as FrameShapeKind | undefined),
      maskUrl: spread.slotRects?.[ref.index]?.shape || slot?.shape ? undefined : slot?.maskUrl,
    };
  };

  // Layers come in the one paint order the print uses, between the plates.
  const editingKey = inline.editing?.opening.key ?? null;
  const editingText = editingKey?.startsWith('t') ? Number(editingKey.slice(1)) : null;
  const paintTemplate = platedTemplate ?? shown.template;
  // Texts moved off their plate get the patch over their old place, as in print.
  const inks = printTextInks(paintTemplate, spread, H, printTextModes(paintTemplate, spread, false), plateInks);
  const placeholder = placeholderBackground(paintTemplate, libraryLayouts, shown.letterbox, W, H);
  const scene = paintSceneOf({ spread, size, template: paintTemplate, W, H, bgColor, editingText, inks, placeholder });
  const plan = paintPlan(scene);
  const relations = layerRelations(scene);
  const contentNode = (key: string) => {
    const ref = parseLayerKey(key);
    if (!ref) return null;
    const common = { cb: layerCallbacks.of(key), W, H, selected: selected.has(key), editable: tool === 'select' };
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
          bgInk={plateInks.bg[ref.index]}
          bakedMode={scene.bakedTexts && !scene.bgPhoto}
          bgPhoto={scene.bgPhoto}
          hidden={relations.hidden.has(key)}
          underPhoto={relations.underPhoto.has(key)}
          overlapsTouched={relations.overlapsTouched(ref.index)}
          fontMissing={isFontMissing(family, fontIndex)}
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
          autoEdit={inline.autoEditKey === key}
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
  const layerNode = (key: string) => {
    const props = isContentKind(key) ? null : layerProps(key);
    const content = props ? null : contentNode(key);
    if (!props && !content) return null;
    const blend = layerBlendOf(spread, key);
    const locks = lockFlagsOf(spread.locks?.[key]);
    let node = props ? <LayerShell {...props} /> : content!;
    if (locks) node = <LockContext.Provider value={locks}>{node}</LockContext.Provider>;
    if (blend) node = <BlendContext.Provider value={blend}>{node}</BlendContext.Provider>;
    // A canvas text measures its lines once; a new node measures them in the fonts now loaded.
    return content ? <Fragment key={fontsMeasured}>{node}</Fragment> : node;
  };

  // The frame mover sits on the selected frame unless its photo is being cropped.
  const moverSlot =
    selectedSlot !== null && cropSlot !== selectedSlot && tool === 'select' && layout.placement(`s${selectedSlot}`)
      ? selectedSlot
      : null;
  const moverKey = moverSlot === null ? null : `s${moverSlot}`;
  const bgPhoto = spread.bgImageId ? imageById.get(spread.bgImageId) : undefined;
  const groupShown = selection.filter((key) => layout.bounds(key)).length >= 2;
  // One selected text, typo or element has handles; a frame has its own mover.
  const single = selection.length === 0 && selected.size === 1 ? [...selected][0] : null;
  const handled = single && isContentKind(single) && editingKey !== single ? handledNodeOf(spread, single) : null;
  const handleTarget: HandleTarget | null =
    handled && single && tool === 'select'
      ? { key: single, rules: handleRules(handled, !!lockFlagsOf(spread.locks?.[single])?.pos) }
      : null;

  const anchorCell = alignAnchor !== null ? layout.placement(`s${alignAnchor}`)?.box : null;
  const rulersShown = layoutMode && showRuler;
  const printGuides = printGuidesOf({
    showBleed,
    pxPerCm: g.pxPerCm,
    trimMm: settings.trimMm ?? 0,
    safeMm: settings.safeMm ?? 0,
    twoPage: g.pages === 2,
    W,
    H,
  });
  const classes = ['canvas-wrap', layoutMode ? 'layout-mode' : '', rulersShown ? 'ruler-on' : '']
    .filter(Boolean)
    .join(' ');

  return (
    <div className={classes} ref={rootRef} data-selection={[...selected].join(' ')}>
      {/* Below the top ruler when the rulers are shown. */}
      <LayoutBar top={rulersShown ? RULER_PX + 4 : 6} />
      <div
        className="canvas-scroll"
        ref={scrollRef}
        onMouseDown={(e) => e.target === e.currentTarget && e.button !== 2 && useAlbum.getState().clearSelection()}
      >
        <div
          className="stage-host"
          ref={hostRef}
          data-testid="spread-sheet"
          style={{ width: W, height: H }}
          onDragOver={drops.onDragOver}
          onDragLeave={drops.onDragLeave}
          onDrop={drops.onDrop}
          onContextMenu={menus.onContextMenu}
          onDoubleClick={(e) => {
            const s = useAlbum.getState();
            // Canvas nodes see a double click before the page does; one that put a
            // photo into crop mode has handled it, and selecting the spread would end that.
            if (e.defaultPrevented || s.spreadSelected || s.cropSlot !== null || menuClickedWithin(500)) return;
            s.selectSpread();
          }}
        >
          <Stage ref={stageRef} width={W} height={H}>
            <Layer>
              <PaintedSpread
                plan={plan}
                W={W}
                H={H}
                layer={layerNode}
                lockedAll={(key) => !!spread.locks?.[key]?.all}
                bgPhoto={
                  spread.bgImageId ? (
                    <BackgroundPhotoNode img={imageById.get(spread.bgImageId)} w={W} h={H} t={spread.bgTransform} />
                  ) : null
                }
                onBackgroundDown={(e) => e.evt.button !== 2 && marquee.press(e.evt)}
                onBackgroundClick={onBackgroundClick}
                onBackgroundDblClick={onBackgroundDblClick}
                onBackgroundTap={() => useAlbum.getState().selectSpread()}
              />
              <SelectionHandles registry={nodeRegistry} target={handleTarget} />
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
                  scene={sceneOf}
                  onClick={(e) => handlers.click(`s${moverSlot}`, e)}
                />
              )}
            </Layer>
            {printGuides.length > 0 && (
              <Layer listening={false}>
                <PrintGuideNodes guides={printGuides} />
              </Layer>
            )}
          </Stage>
          {g.pages === 2 && <span className="spine" />}
          <SnapGuidesOverlay compute={badgeCompute} />
          {marquee.band && (
            <div
              className="marquee-box"
              style={{ left: marquee.band.x, top: marquee.band.y, width: marquee.band.w, height: marquee.band.h }}
            />
          )}
          {(tool === 'hand' || tool === 'zoom' || tool === 'loupe') && (
            <ViewToolOverlay
              tool={tool}
              stageRef={stageRef}
              scrollRef={scrollRef}
              actualZoom={actualZoom}
              onMenu={menus.openView}
            />
          )}
          {(tool === 'drawSlot' || tool === 'drawShape') && <DrawOverlay tool={tool} onDrawn={onDrawn} />}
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
          {groupShown && tool === 'select' && (
            <GroupBox
              keys={selection}
              bounds={layout.bounds}
              stage={{ W, H, pad: g.pad }}
              stageRef={stageRef}
              scene={sceneOf}
            />
          )}
          {bgEdit.open && bgPhoto && (
            <BackgroundEditLayer
              key={spread.id}
              stageRef={stageRef}
              img={bgPhoto}
              t={spread.bgTransform}
              w={W}
              h={H}
              onDone={bgEdit.close}
            />
          )}
          <DropHintView hint={drops.hint} />
          {inline.editing && (
            <InlineTextEditor
              key={inline.editing.opening.key}
              opening={inline.editing.opening}
              session={inline.editing.session}
            />
          )}
        </div>
      </div>
      {rulersShown && current && (
        <RulerGuides
          stageW={W}
          stageH={H}
          pxPerCm={g.pxPerCm ?? undefined}
          guides={rulerGuides}
          onChange={onRulerGuides}
          offsetX={stageOffset.x}
          offsetY={stageOffset.y}
        />
      )}
      <CanvasTip />
      <CanvasNoticeView />
      <CanvasMenuView menu={menus.menu} close={menus.close} actualZoom={actualZoom} />
      {photoDrag.drag && (
        <PhotoDragGhost
          ghostRef={photoDrag.ghostRef}
          thumb={imageById.get(spreads[photoDrag.drag.fromSpread]?.imageIds[photoDrag.drag.from] ?? '')?.thumb}
        />
      )}
      {swapSource !== null && (
        <div className="swap-hint">{translate('Swap photo: click the target slot · Esc to cancel')}</div>
      )}
      {bgPicker && (
        <ColorPopover
          at={{ x: bgPicker.x, y: bgPicker.y }}
          value={bgPicker.side === 'right' ? bg.colorB : bg.color || '#ffffff'}
          onChange={(color) =>
            useAlbum.getState().setSpreadBg(backgroundChange(bgPicker.side, color, resolveSpreadBg(spread, bgColor)))
          }
          onClose={() => setBgPicker(null)}
        />
      )}
    </div>
  );
}
