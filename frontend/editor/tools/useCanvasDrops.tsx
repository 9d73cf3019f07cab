// The page's drag and drop on the stage: the hint while a drag is over it,
// and the drop, carried out through the album store. Files from another
// program are imported and placed where they were dropped.
import { useEffect, useState, type DragEvent } from 'react';
import type { Rect, Spread } from '../../album/model';
import { useAlbum } from '../../album/store';
import { ensureElementImage, typoImagesFor } from '../../library/libraryItems';
import { importDroppedPhotos } from '../../photos/dropImport';
import { dispatchDropLayout } from '../../shared/dragTypes';
import { translate } from '../../shared/translate';
import { slotCell, type Geometry } from '../../render/workspaceGeometry';
import { dropAction, dropHint, type DropAction, type DropHint } from './canvasDrop';
import { slotAtPoint } from '../rules/slotAtPoint';
import { showCanvasNotice, useCanvasNotice } from './canvasNotice';
import { installPageDragTracking, pageDragRunning } from '../pages/pageDrag';
import { applyPageTemplateFile } from '../design/templateFiles';
import { errorText } from '../../shared/errorText';

const REFUSED_DROP = 'Only photos and library items can be dropped here.';

export interface DropScene {
  spread: Spread;
  geometry: Geometry;
}

const typesOf = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []);

function placeImported(spreadId: string, slot: number, ids: readonly string[]) {
  const s = useAlbum.getState();
  // The photos stay in the tray when another spread is shown by now.
  if (s.spreads[s.currentIndex]?.id !== spreadId || ids.length === 0) return;
  if (ids.length === 1 && slot >= 0) {
    s.setSlotImage(slot, ids[0]);
    useAlbum.getState().selectSlot(null);
  } else s.addToSpread(ids, ids.length === 1);
}

function runDropAction(action: DropAction, spreadId: string): void {
  const s = useAlbum.getState();
  switch (action.kind) {
    case 'pageTemplate':
      // Applied to the current spread with its photos kept.
      return void applyPageTemplateFile(action.path).catch((error: unknown) => showCanvasNotice(errorText(error)));
    case 'layout':
      return dispatchDropLayout(action.id);
    case 'typo':
      typoImagesFor(action.id).catch(() => {});
      return s.addTypo(action.id, action.x, action.y);
    case 'element':
      ensureElementImage(action.id).catch(() => {});
      return s.addElement(action.id, action.x, action.y);
    case 'photos':
      return s.addToSpread(action.ids);
    case 'photo':
      s.setSlotImage(action.slot, action.id);
      return useAlbum.getState().selectSlot(null);
    case 'photoAdd':
      return s.addToSpread([action.id], true);
    case 'files':
      return void importDroppedPhotos({
        onImported: (records) => placeImported(spreadId, action.slot, [...new Set(records.map((r) => r.id))]),
        onNoPhotos: () => showCanvasNotice(translate(REFUSED_DROP)),
      });
    case 'refuse':
      return showCanvasNotice(translate(REFUSED_DROP));
    case 'nothing':
      return;
  }
}

export function useCanvasDrops(scene: () => DropScene | null) {
  const [hint, setHint] = useState<DropHint>(null);
  useEffect(() => installPageDragTracking(), []);

  const pointOf = (e: DragEvent) => {
    const r = e.currentTarget.getBoundingClientRect();
    return { x: (e.clientX - r.left) / Math.max(1, r.width), y: (e.clientY - r.top) / Math.max(1, r.height) };
  };
  const slotAt = (p: { x: number; y: number }) => {
    const sc = scene();
    return sc ? slotAtPoint(sc.geometry, sc.spread, p) : -1;
  };
  const cellPx = (slot: number): Rect | null => {
    const r = scene()?.geometry.slots[slot];
    return r ? slotCell(scene()!.geometry, r) : null;
  };

  return {
    hint,
    onDragOver(e: DragEvent<HTMLElement>) {
      // Every drop is taken here, so a refused one can say why.
      e.preventDefault();
      setHint(dropHint(typesOf(e), pageDragRunning(), pointOf(e), slotAt, cellPx));
    },
    onDragLeave(e: DragEvent<HTMLElement>) {
      const to = e.relatedTarget as Node | null;
      if (!to || !e.currentTarget.contains(to)) setHint(null);
    },
    onDrop(e: DragEvent<HTMLElement>) {
      e.preventDefault();
      setHint(null);
      const sc = scene();
      if (!sc) return;
      const transfer = e.dataTransfer;
      const action = dropAction({
        types: typesOf(e),
        data: (type) => transfer?.getData(type) ?? '',
        pageDrag: pageDragRunning(),
        point: pointOf(e),
        slotAt,
      });
      runDropAction(action, sc.spread.id);
    },
  };
}

export function DropHintView({ hint }: { hint: DropHint }) {
  if (!hint) return null;
  if (hint.mode === 'add') return <div className="drop-hint add">{'＋ ' + translate('Add a new spot')}</div>;
  const { x, y, w, h } = hint.rect;
  return (
    <div className="drop-hint replace" style={{ left: x, top: y, width: w, height: h }}>
      <span>{translate('Replace photo')}</span>
    </div>
  );
}

export function CanvasNoticeView() {
  const text = useCanvasNotice((s) => s.text);
  if (!text) return null;
  return (
    <div className="canvas-notice" role="status" onClick={() => useCanvasNotice.getState().set(null)}>
      {text}
    </div>
  );
}
