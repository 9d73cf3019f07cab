// The centre of the editor: the current spread on a canvas stage, fitted
// into the area and zoomed, with the tools, the selection gestures, the
// layout mode and everything drawn over the stage. Pointer, wheel and key
// input become album store actions; nodes report in stage pixels and the
// workspace turns that into the album's fractions.
import type Konva from 'konva';
import { useCallback, useMemo, useRef, useState } from 'react';
import { Stage } from 'react-konva';
import type { ImageMeta } from '../../shared/records';
import { selectionKeysOf } from '../../album/selectionActions';
import { useAlbum } from '../../album/store';
import { useFonts } from '../../shared/fontStore';
import { translate } from '../../shared/translate';
import { isAltHeld } from '../tools/altKey';
import { NodeRegistry, useLayerCallbacks } from './ContentLayers';
import { useInlineEditor } from '../text/InlineTextEditor';
import { LayoutBar } from '../design/LayoutBar';
import { RULER_PX } from '../rules/rulerMath';
import { useStageOffset } from '../tools/useStageOffset';
import { useBackgroundEdit } from '../tools/backgroundEditSwitch';
import { usePhotoDrag } from '../tools/photoDrag';
import { layerNodeOf, selectionMarks, spreadPaint } from './layerAssembly';
import { SpreadLayers } from './SpreadLayers';
import { useSpreadGestures } from './spreadGestures';
import { useBackgroundPicker } from './useBackgroundPicker';
import { useLayerHandlers } from './useLayerHandlers';
import { useRulerGuides } from './useRulerGuides';
import { useStageServices } from './useStageServices';
import { AreaOverlays, SheetOverlays } from './WorkspaceOverlays';
import './workspace.css';
import { resolveShownSpread } from '../rules/shownSpread';
import { useLibraryTemplateCompletion } from '../design/libraryCompletion';
import { useLibrary } from '../../library/libraryStore';
import { usePlateInks } from './usePlateInks';
import { distanceBadges } from '../rules/snapping';
import { onGuides, onMeasure, useGuidePusher } from '../tools/snapGuides';
import type { BadgeCompute } from '../tools/SnapGuidesOverlay';
import { useLatest } from '../../shared/useLatest';
import { useWorkspaceInput, useAreaSize, useModifierHeld } from '../tools/useWorkspaceInput';
import { useMarquee } from '../tools/useMarquee';
import { useFittedPlates } from '../nodes/fittedPlates';
import { actualSizeZoom, fitStage, measureSpread } from '../../render/workspaceGeometry';
import { snapSceneOf, workspaceLayout, type WorkspaceLayout } from '../rules/workspaceLayout';
import { useCanvasDrops } from '../tools/useCanvasDrops';
import { useCanvasMenus } from './CanvasMenus';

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

  const rulerGuides = useRulerGuides(current?.id);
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
    return layoutRef.current && snapSceneOf(layoutRef.current, rulerGuides.guides, s, isAltHeld());
  }, [rulerGuides.guides, layoutRef]);
  const badgeCompute = useLatest<BadgeCompute>((rect, key) => {
    const scene = sceneOf();
    return scene ? distanceBadges(scene, rect, key) : [];
  });

  useWorkspaceInput({ hostAvailable: !!shown, actualZoom, stageRef });

  useStageServices(stageRef, { W, H, pad: layout?.geometry.pad ?? 0 }, !!shown);
  const bgPicker = useBackgroundPicker(current?.id);

  const marquee = useMarquee(stageRef, layoutRef, modifierHeld);
  const gestures = useSpreadGestures({
    shownRef,
    layoutRef,
    stageRef,
    modifierHeld,
    swallowClick: marquee.swallowClick,
    sceneOf,
    openBackgroundPicker: bgPicker.open,
  });

  const pusher = useGuidePusher(onGuides, onMeasure);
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

  const handlers = useLayerHandlers({ stageRef, layoutRef, modifierHeld, sceneOf, pusher, pressPhoto });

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

  // Layers come in the one paint order the print uses, between the plates.
  const editingKey = inline.editing?.opening.key ?? null;
  const editingText = editingKey?.startsWith('t') ? Number(editingKey.slice(1)) : null;
  const paintTemplate = platedTemplate ?? shown.template;
  const paint = spreadPaint({
    shown,
    template: paintTemplate,
    size,
    W,
    H,
    bgColor,
    plateInks,
    libraryLayouts,
    editingText,
  });
  const layerNode = layerNodeOf({
    shown,
    layout,
    paintTemplate,
    scene: paint.scene,
    relations: paint.relations,
    plateInks,
    W,
    H,
    selected,
    draggable: layoutMode && tool === 'select' && cropSlot === null,
    tool,
    cropSlot,
    handlers,
    callbacks: layerCallbacks,
    imageById,
    imageVersions,
    photoDrag: photoDrag.drag,
    settings,
    previewFont,
    fontIndex,
    fontsMeasured,
    editingKey,
    autoEditKey: inline.autoEditKey,
  });
  const marks = selectionMarks(shown, layout, { selection, selected, selectedSlot, cropSlot, tool, editingKey });
  const bgPhoto = spread.bgImageId ? imageById.get(spread.bgImageId) : undefined;
  const rulersShown = layoutMode && showRuler;
  const classes = ['canvas-wrap', layoutMode ? 'layout-mode' : '', rulersShown ? 'ruler-on' : '']
    .filter(Boolean)
    .join(' ');

  return (
    <div className={classes} ref={rootRef} data-selection={[...selected].join(' ')}>
      {/* Below the top ruler when the rulers are shown. */}
      <LayoutBar top={rulersShown ? RULER_PX + 4 : 6} />
      <div className="canvas-scroll" ref={scrollRef} onMouseDown={gestures.areaMouseDown}>
        <div
          className="stage-host"
          ref={hostRef}
          data-testid="spread-sheet"
          style={{ width: W, height: H }}
          onDragOver={drops.onDragOver}
          onDragLeave={drops.onDragLeave}
          onDrop={drops.onDrop}
          onContextMenu={menus.onContextMenu}
          onDoubleClick={gestures.sheetDoubleClick}
        >
          <Stage ref={stageRef} width={W} height={H}>
            <SpreadLayers
              shown={shown}
              layout={layout}
              W={W}
              H={H}
              plan={paint.plan}
              layerNode={layerNode}
              bgPhoto={bgPhoto}
              selected={selected}
              marks={marks}
              registry={nodeRegistry}
              handlers={handlers}
              stageRef={stageRef}
              sceneOf={sceneOf}
              settings={settings}
              showBleed={showBleed}
              onBackgroundDown={(e) => e.evt.button !== 2 && marquee.press(e.evt)}
              onBackgroundClick={gestures.backgroundClick}
              onBackgroundDblClick={gestures.backgroundDblClick}
              onBackgroundTap={() => useAlbum.getState().selectSpread()}
            />
          </Stage>
          <SheetOverlays
            spread={spread}
            W={W}
            H={H}
            pad={g.pad}
            twoPage={g.pages === 2}
            tool={tool}
            stageRef={stageRef}
            scrollRef={scrollRef}
            actualZoom={actualZoom}
            badgeCompute={badgeCompute}
            marqueeBand={marquee.band}
            onViewMenu={menus.openView}
            onDrawn={gestures.drawn}
            anchorCell={alignAnchor !== null ? layout.placement(`s${alignAnchor}`)?.box : null}
            selection={selection}
            groupShown={marks.groupShown}
            bounds={layout.bounds}
            sceneOf={sceneOf}
            bgEdit={bgEdit}
            bgPhoto={bgPhoto}
            dropHint={drops.hint}
            editing={inline.editing}
          />
        </div>
      </div>
      <AreaOverlays
        spread={spread}
        bgColor={bgColor}
        W={W}
        H={H}
        pxPerCm={g.pxPerCm}
        rulers={rulersShown && current ? { ...rulerGuides, x: stageOffset.x, y: stageOffset.y } : null}
        menu={menus.menu}
        closeMenu={menus.close}
        actualZoom={actualZoom}
        photoDrag={
          photoDrag.drag
            ? {
                ghostRef: photoDrag.ghostRef,
                thumb: imageById.get(spreads[photoDrag.drag.fromSpread]?.imageIds[photoDrag.drag.from] ?? '')?.thumb,
              }
            : null
        }
        swapping={swapSource !== null}
        bgPicker={bgPicker.shown}
        closeBgPicker={bgPicker.close}
      />
    </div>
  );
}
