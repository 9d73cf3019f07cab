// The export as the main window shows it from the album store: its progress,
// then its result until dismissed (a result with a folder goes by itself).
import { useEffect } from 'react';
import { useAlbum } from '../../album/store';
import { noticeBottom } from '../../shared/noticeStack';
import { translate } from '../../shared/translate';
import './export.css';

const RESULT_SHOWN_MS = 8_000;

export function ExportToasts() {
  const progress = useAlbum((s) => s.exportProgress);
  const result = useAlbum((s) => s.exportResult);
  const bottom = useAlbum((s) => noticeBottom(!!s.importProgress, !!s.packSync, false));

  useEffect(() => {
    if (!result?.folder) return;
    const timer = setTimeout(() => {
      if (useAlbum.getState().exportResult === result) useAlbum.getState().setExportResult(null);
    }, RESULT_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [result]);

  if (progress) {
    const pct = Math.round((progress.done / Math.max(1, progress.total)) * 100);
    return (
      <div className="toast" style={{ bottom }} data-testid="export-toast">
        <span className="spinner" />
        <span>{`${translate('Exporting album…')} ${progress.done}/${progress.total}`}</span>
        <div className="bar">
          <div style={{ width: `${pct}%` }} />
        </div>
      </div>
    );
  }
  if (!result) return null;
  return (
    <div
      className="toast export-toast"
      style={{ bottom }}
      data-testid="export-result"
      onClick={() => useAlbum.getState().setExportResult(null)}
    >
      <span>
        {(result.folder ? translate('✓ Export finished') : translate('Export failed')) +
          ' · ' +
          translate('click to dismiss')}
      </span>
      {result.folder && <small>{result.folder}</small>}
      {result.warn && <span className="export-warning">{result.warn}</span>}
    </div>
  );
}
