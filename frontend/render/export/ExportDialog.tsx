// The modal that exports the album for print or the web: lab preset, range,
// format, pages, resolution, quality, bleed, prefix and folder; it runs the
// export, shows its progress and result, and lets the user cancel. Closing it
// keeps an export going: the main window shows the rest from the album store.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useAlbum } from '../../album/store';
import { dialog, path as hostPath } from '../../host';
import { openFolder } from '../../shared/commands';
import { readStoredText, writeStoredText } from '../../shared/pageStorage';
import { releaseExportCache } from '../../shared/imageCache';
import { translate } from '../../shared/translate';
import { isSinglePageSize } from '../../templates';
import {
  EXPORT_BLEED_CHOICES,
  EXPORT_DPI_CHOICES,
  EXPORT_PRESETS,
  EXPORT_QUALITY_CHOICES,
  presetLabel,
} from './exportChecks';
import type { CancelFlag, ExportFormat } from './exportPipeline';
import { exportFileCount } from './exportFiles';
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

// Format names are the same in every language.
const FORMATS: readonly { value: ExportFormat; label: string }[] = [
  { value: 'jpg', label: 'JPG' },
  { value: 'pdf', label: 'PDF' },
  { value: 'both', label: 'JPG + PDF' },
];

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="export-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

interface ChoiceProps<T> {
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
  disabled?: boolean;
  title?: string;
  testId?: string;
}

// A select over typed values: each option's text form stands for its value, so numbers stay numbers.
function Choice<T>({ value, options, onChange, disabled, title, testId }: ChoiceProps<T>) {
  return (
    <select
      value={String(value)}
      disabled={disabled}
      title={title}
      data-testid={testId}
      onChange={(e) => {
        const picked = options.find((o) => String(o.value) === e.target.value);
        if (picked) onChange(picked.value);
      }}
    >
      {options.map((o) => (
        <option key={String(o.value)} value={String(o.value)}>
          {o.label}
        </option>
      ))}
    </select>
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
          <h2 data-testid="export-title">
            {translate('Export album · {n} items', {
              n: exportFileCount(list?.map((e) => e.spread) ?? [], { ...c, singlePage: single }),
            })}
          </h2>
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
            <Choice
              value={c.preset}
              testId="export-preset"
              options={EXPORT_PRESETS.map((p) => ({ value: p.id, label: presetLabel(p) }))}
              onChange={(id) => setChoices(choosePreset(c, id))}
            />
          </Field>
          <div className="export-cols">
            <Field label={translate('Export range')}>
              <Choice
                value={c.rangeMode}
                testId="export-range-mode"
                options={[
                  { value: 'all' as const, label: translate('All spreads ({n})', { n: others.length }) },
                  { value: 'range' as const, label: translate('Select range…') },
                ]}
                onChange={(rangeMode) => set({ rangeMode })}
              />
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
              <Choice
                value={c.includeCover}
                disabled={!cover}
                options={[
                  { value: true, label: translate('Include cover') },
                  { value: false, label: translate('No cover') },
                ]}
                onChange={(includeCover) => set({ includeCover })}
              />
            </Field>
          </div>
          <div className="export-cols">
            <Field label={translate('Format')}>
              <Choice
                value={c.format}
                testId="export-format"
                options={FORMATS}
                onChange={(format) => set({ format })}
              />
            </Field>
            {!single && (
              <Field label={translate('JPG file type')}>
                <Choice
                  value={c.pageMode}
                  testId="export-page-mode"
                  disabled={c.format === 'pdf'}
                  options={[
                    { value: 'spread' as const, label: translate('Per spread (2 pages joined)') },
                    { value: 'page' as const, label: translate('Single page (split spread)') },
                  ]}
                  onChange={(pageMode) => set({ pageMode })}
                />
              </Field>
            )}
          </div>
          <div className="export-cols">
            <Field label={translate('DPI')}>
              <Choice
                value={c.dpi}
                testId="export-dpi"
                options={EXPORT_DPI_CHOICES.map((d) => ({ value: d as number, label: `${d} DPI` }))}
                onChange={(dpi) => setChoices(changeDpi(c, dpi))}
              />
            </Field>
            <Field label={translate('JPG quality')}>
              <Choice
                value={c.quality}
                options={EXPORT_QUALITY_CHOICES.map((q) => ({ value: q as number, label: String(q) }))}
                onChange={(quality) => set({ quality })}
              />
            </Field>
          </div>
          <div className="export-cols">
            <Field label={translate('Bleed (trim margin)')}>
              <Choice
                value={c.bleedMm}
                testId="export-bleed"
                options={EXPORT_BLEED_CHOICES.map((b) => ({
                  value: b as number,
                  label: b === 0 ? translate('None') : `${b}mm`,
                }))}
                onChange={(bleed) => setChoices(changeBleed(c, bleed))}
              />
            </Field>
            <Field label={translate('Crop marks')}>
              <Choice
                value={c.cropMarks}
                disabled={c.bleedMm === 0}
                title={c.bleedMm === 0 ? translate('Needs bleed > 0') : undefined}
                options={[
                  { value: false, label: translate('Off') },
                  { value: true, label: translate('On') },
                ]}
                onChange={(cropMarks) => set({ cropMarks })}
              />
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
