// The template store's toasts: the progress of a pack or template download, and
// the store's one short notice (why an item could not be fetched), which a click
// clears. Both sit above the import and export toasts that are showing.
import { useEffect } from 'react';
import { useAlbum } from '../album/store';
import { showHeldKhoNotice, useKhoNotice } from '../library/khoClient';
import { noticeBottom } from '../shared/noticeStack';
import { translate } from '../shared/translate';
import { useFrame } from './frameStore';

function PackSyncToast() {
  const sync = useAlbum((s) => s.packSync);
  const importing = useAlbum((s) => !!s.importProgress);
  if (!sync) return null;
  const pct = Math.round((sync.done / Math.max(1, sync.total)) * 100);
  return (
    <div className="toast" style={{ bottom: noticeBottom(importing, false, false) }} data-testid="pack-toast">
      <span className="spinner" />
      <span>{`${sync.label}…` + (sync.total > 0 ? ` ${sync.done}/${sync.total}` : '')}</span>
      <div className="bar">
        <div style={{ width: `${pct}%` }} />
      </div>
    </div>
  );
}

function KhoNoticeToast() {
  const text = useKhoNotice((s) => s.text);
  const held = useKhoNotice((s) => s.held);
  // A notice of background work waits until the resource hub no longer covers the window.
  const hubOpen = useFrame((s) => !!s.dialogs.hub);
  useEffect(() => {
    if (held !== null && !hubOpen) showHeldKhoNotice();
  }, [held, hubOpen]);
  const bottom = useAlbum((s) =>
    noticeBottom(!!s.importProgress, !!s.packSync, !!(s.exportProgress || s.exportResult)),
  );
  if (text === null) return null;
  return (
    <div
      className="toast kho-notice"
      role="status"
      style={{ bottom }}
      title={translate('click to dismiss')}
      data-testid="kho-notice"
      onClick={() => useKhoNotice.getState().set(null)}
    >
      <span>{text}</span>
    </div>
  );
}

export function StoreToasts() {
  return (
    <>
      <PackSyncToast />
      <KhoNoticeToast />
    </>
  );
}
