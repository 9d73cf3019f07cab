// The modal that exports the album for print or the web: lab preset, range,
// format, pages, resolution, quality, bleed, prefix and folder; it runs the
// export, shows its progress and result, and lets the user cancel. Closing it
// keeps an export going: the main window shows the rest from the album store.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useAlbum } from '../album/store';
import { dialog, path as hostPath } from '../host';
import { openFolder } from '../shared/commands';
import { readStoredText, writeStoredText } from '../shared/pageStorage';
import { releaseExportCache } from '../shared/imageCache';
import { translate } from '../shared/translate';
import { isSinglePageSize } from '../templates';
import {
  EXPORT_BLEED_CHOICES,
  EXPORT_DPI_CHOICES,
  EXPORT_PRESETS,
  EXPORT_QUALITY_CHOICES,
  presetLabel,
} from './exportChecks';
import type { CancelFlag } from './exportPipeline';
import { exportList, splitCover } from './exportRange';
import { runExport, type ExportStatus } from './exportRun';
import {
  changeBleed,
  changeDpi,
  choosePreset,
  EXPORT_FOLDER_KEY,
  initialChoices,
  type ExportChoices,
} from './exportSettings';
import './export.css';

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="export-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

export function ExportDialog({ onClose }: { onClose: () => void }) {
  const spreads = useAlbum((s) => s.spreads);
  const size = useAlbum((s) => s.size);
  const albumDpi = useAlbum((s) => s.settings.dpi);
  const single = isSinglePageSize(size);
  const [c, setChoices] = useState<ExportChoices>(() =>
    initialChoices(size, albumDpi, readStoredText(EXPORT_FOLDER_KEY) ?? ''),
  );
  const set = (patch: Partial<ExportChoices>) => setChoices((old) => ({ ...old, ...patch }));
  const [status, setStatus] = useState<ExportStatus>('idle');
  const [progress, setProgress] = useState({ done: 0, total: 0 });
  const [result, setResult] = useState('');
  const [warning, setWarning] = useState('');
  const cancel = useRef<CancelFlag>({ cancelled: false });
  const running = status === 'running';

  // The Documents folder stands in until the user chooses one; it is not stored.
  useEffect(() => {
    if (c.folder) return;
    let live = true;
    hostPath
      .documentDir()
      .then((dir) => live && dir && setChoices((old) => (old.folder ? old : { ...old, folder: dir })))
      .catch(() => undefined);
    return () => {
      live = false;
    };
    // Asked once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Photos asked for at export size are held only while the dialog is open.
  useEffect(() => () => void releaseExportCache(), []);

  const { cover, others } = splitCover(spreads);
  const list = useMemo(
    () => exportList(spreads, { mode: c.rangeMode, rangeText: c.rangeText, includeCover: c.includeCover }),
    [spreads, c.rangeMode, c.rangeText, c.includeCover],
  );
  const rangeBad = c.rangeMode === 'range' && c.rangeText.trim() !== '' && list === null;
  const percent = progress.total ? Math.round((progress.done / progress.total) * 100) : 0;

  const chooseFolder = async () => {
    const picked = await dialog.open({ directory: true, multiple: false }).catch(() => null);
    const folder = Array.isArray(picked) ? picked[0] : picked;
    if (!folder) return;
    writeStoredText(EXPORT_FOLDER_KEY, folder);
    set({ folder });
  };

  const start = async () => {
    const flag: CancelFlag = { cancelled: false };
    const outcome = await runExport(list, c, flag, {
      alert: (text) => alert(text),
      confirm: (text) => confirm(text),
      onStart: (total) => {
        cancel.current = flag;
        setWarning('');
        setStatus('running');
        setProgress({ done: 0, total });
      },
      onProgress: (done, total) => setProgress({ done, total }),
    });
    if (!outcome) return;
    setStatus(outcome.status);
    if (outcome.status !== 'idle') {
      setResult(outcome.result);
      setWarning(outcome.warning);
    }
  };

  const openResult = () =>
    openFolder(result).catch((error: unknown) => alert(error instanceof Error ? error.message : String(error)));

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className="modal export-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={translate('Export album')}
        data-testid="export-dialog"
      >
        <header className="modal-head">
          <h2 data-testid="export-title">{translate('Export album · {n} items', { n: list?.length ?? 0 })}</h2>
          <button
            type="button"
            className="icon-btn close"
            title={running ? translate('Runs in the background — closing keeps the export going') : translate('Close')}
            onClick={onClose}
          >
            ✕
          </button>
        </header>
        <div className="modal-body">
          <Field label={translate('Print lab — always confirm with the lab before large print runs')}>
            <select
              value={c.preset}
              data-testid="export-preset"
              onChange={(e) => setChoices(choosePreset(c, e.target.value as ExportChoices['preset']))}
            >
              {EXPORT_PRESETS.map((p) => (
                <option key={p.id} value={p.id}>
                  {presetLabel(p)}
                </option>
              ))}
            </select>
          </Field>
          <div className="export-cols">
            <Field label={translate('Export range')}>
              <select
                value={c.rangeMode}
                data-testid="export-range-mode"
                onChange={(e) => set({ rangeMode: e.target.value as ExportChoices['rangeMode'] })}
              >
                <option value="all">{translate('All spreads ({n})', { n: others.length })}</option>
                <option value="range">{translate('Select range…')}</option>
              </select>
              {c.rangeMode === 'range' && (
                <input
                  type="text"
                  value={c.rangeText}
                  data-testid="export-range"
                  placeholder={translate('e.g. 1,2,5-7')}
                  onChange={(e) => set({ rangeText: e.target.value })}
                />
              )}
              {rangeBad && (
                <span className="export-error" data-testid="export-range-error">
                  {translate('Invalid spread range — e.g. 1,2,5-7') + ` (1–${others.length})`}
                </span>
              )}
            </Field>
            <Field label={translate('Album cover')}>
              <select
                value={c.includeCover ? 'yes' : 'no'}
                disabled={!cover}
                onChange={(e) => set({ includeCover: e.target.value === 'yes' })}
              >
                <option value="yes">{translate('Include cover')}</option>
                <option value="no">{translate('No cover')}</option>
              </select>
            </Field>
          </div>
          <div className="export-cols">
            <Field label={translate('Format')}>
              <select
                value={c.format}
                data-testid="export-format"
                onChange={(e) => set({ format: e.target.value as ExportChoices['format'] })}
              >
                <option value="jpg">JPG</option>
                <option value="pdf">PDF</option>
                <option value="both">JPG + PDF</option>
              </select>
            </Field>
            {!single && (
              <Field label={translate('JPG file type')}>
                <select
                  value={c.pageMode}
                  data-testid="export-page-mode"
                  disabled={c.format === 'pdf'}
                  onChange={(e) => set({ pageMode: e.target.value as ExportChoices['pageMode'] })}
                >
                  <option value="spread">{translate('Per spread (2 pages joined)')}</option>
                  <option value="page">{translate('Single page (split spread)')}</option>
                </select>
              </Field>
            )}
          </div>
          <div className="export-cols">
            <Field label={translate('DPI')}>
              <select
                value={c.dpi}
                data-testid="export-dpi"
                onChange={(e) => setChoices(changeDpi(c, Number(e.target.value)))}
              >
                {EXPORT_DPI_CHOICES.map((d) => (
                  <option key={d} value={d}>{`${d} DPI`}</option>
                ))}
              </select>
            </Field>
            <Field label={translate('JPG quality')}>
              <select value={c.quality} onChange={(e) => set({ quality: Number(e.target.value) })}>
                {EXPORT_QUALITY_CHOICES.map((q) => (
                  <option key={q} value={q}>
                    {q}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          <div className="export-cols">
            <Field label={translate('Bleed (trim margin)')}>
              <select
                value={c.bleedMm}
                data-testid="export-bleed"
                onChange={(e) => setChoices(changeBleed(c, Number(e.target.value)))}
              >
                {EXPORT_BLEED_CHOICES.map((b) => (
                  <option key={b} value={b}>
                    {b === 0 ? translate('None') : `${b}mm`}
                  </option>
                ))}
              </select>
            </Field>
            <Field label={translate('Crop marks')}>
              <select
                value={c.cropMarks ? 'on' : 'off'}
                disabled={c.bleedMm === 0}
                title={c.bleedMm === 0 ? translate('Needs bleed > 0') : undefined}
                onChange={(e) => set({ cropMarks: e.target.value === 'on' })}
              >
                <option value="off">{translate('Off')}</option>
                <option value="on">{translate('On')}</option>
              </select>
            </Field>
          </div>
          <Field label={translate('Filename prefix')}>
            <input
              type="text"
              value={c.prefix}
              data-testid="export-prefix"
              onChange={(e) => set({ prefix: e.target.value })}
            />
          </Field>
          <Field label={translate('Save folder')}>
            <span className="export-folder">
              <input type="text" readOnly value={c.folder} placeholder={translate('Not selected…')} />
              <button type="button" className="btn" disabled={running} onClick={() => void chooseFolder()}>
                {translate('Choose…')}
              </button>
            </span>
            <span className="hint">{translate('Creates subfolder Export_YYYY-MM-DD/ · sRGB color')}</span>
          </Field>
          <p className="hint">
            {translate('Print uses the full-resolution layout backgrounds from the layout library automatically.')}
          </p>
          {running && (
            <div className="export-progress" data-testid="export-progress">
              <div className="bar">
                <div style={{ width: `${percent}%` }} />
              </div>
              <span>{`${progress.done}/${progress.total} — ${percent}%`}</span>
            </div>
          )}
          {status === 'done' && (
            <div className="export-done" data-testid="export-done">
              <span>{translate('✓ Exported to:')}</span> <code data-testid="export-folder">{result}</code>{' '}
              <button type="button" className="btn small" onClick={() => void openResult()}>
                {translate('Open folder')}
              </button>
              {warning && <p className="export-warning">{warning}</p>}
            </div>
          )}
          {status === 'error' && (
            <p className="export-error" data-testid="export-failure">
              {translate('Error:')} {result}
            </p>
          )}
          <footer className="modal-foot">
            {running ? (
              <button
                type="button"
                className="btn"
                data-testid="export-cancel"
                onClick={() => (cancel.current.cancelled = true)}
              >
                {translate('Cancel')}
              </button>
            ) : (
              <>
                <button type="button" className="btn" onClick={onClose}>
                  {translate('Close')}
                </button>
                <button
                  type="button"
                  className="btn primary"
                  data-testid="export-run"
                  disabled={!list || list.length === 0}
                  onClick={() => void start()}
                >
                  {translate('Export album')}
                </button>
              </>
            )}
          </footer>
        </div>
      </div>
    </div>
  );
}
