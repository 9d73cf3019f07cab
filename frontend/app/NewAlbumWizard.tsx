import { useState, type ComponentType } from 'react';
import { translate } from '../shared/translate';
import { AlbumSizeSelect } from '../editor/panels/controls/AlbumSizeSelect';
import { createAlbumFile } from './openAlbum';
import { saveCustomDefaults } from '../album/settings';
import {
  initialWizardForm,
  LAYOUT_SOURCE_LABELS,
  sizePreview,
  WIZARD_DPIS,
  withCustom,
  withUnit,
  wizardRequest,
  wizardSize,
  type SizeUnit,
  type WizardForm,
} from '../album/wizard';

export interface ColorInputProps {
  value: string;
  onChange(colour: string): void;
  title?: string;
}

// The browser's own colour field, for when no picker is handed in: the editor's
// picker lives in a layer above the album document.
function NativeColorInput({ value, onChange, title }: ColorInputProps) {
  return <input type="color" title={title} value={value} onChange={(e) => onChange(e.target.value)} />;
}

// The two-step dialog that creates a project: size and spreads, then decoration.
export function NewAlbumWizard({
  onClose,
  ColorInput = NativeColorInput,
}: {
  onClose: () => void;
  ColorInput?: ComponentType<ColorInputProps>;
}) {
  const [form, setForm] = useState<WizardForm>(initialWizardForm);
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<WizardForm>) => setForm((f) => ({ ...f, ...patch }));
  const size = wizardSize(form);
  const preview = sizePreview(size);

  const next = () => {
    if (!wizardSize(form)) {
      alert(
        translate('Page size must be {min}–{max} cm (spread width {smin}–{smax} cm).', {
          min: 10,
          max: 100,
          smin: 20,
          smax: 200,
        }),
      );
      return;
    }
    set({ step: 2 });
  };

  const create = async () => {
    const request = wizardRequest(form);
    if (!request) {
      set({ step: 1 });
      return;
    }
    if (form.custom) saveCustomDefaults(request.options.settings);
    setBusy(true);
    try {
      if (await createAlbumFile(request.name, request.size, request.count, request.options)) onClose();
    } catch (error) {
      alert(translate('Could not create project:') + ' ' + (error instanceof Error ? error.message : String(error)));
    } finally {
      setBusy(false);
    }
  };

  const stepTitle = form.step === 1 ? translate('Album size') : translate('Decoration');
  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && !busy && onClose()}>
      <div
        className="modal wizard"
        role="dialog"
        aria-modal="true"
        aria-label={translate('New album')}
        data-testid="new-album-wizard"
      >
        <header className="modal-head">
          <h2>{translate('New album')}</h2>
          <span className="muted">
            {translate('Step {step}/2', { step: form.step })}
            {' · '}
            {stepTitle}
          </span>
          <button type="button" className="icon-btn close" title={translate('Close')} disabled={busy} onClick={onClose}>
            ✕
          </button>
        </header>
        {form.step === 1 ? (
          <div className="modal-body">
            <label className="field-row">
              <span>{translate('Album name')}</span>
              <input
                className="field"
                autoFocus
                placeholder={translate("Minh & Lan's wedding")}
                value={form.name}
                data-testid="wizard-name"
                onChange={(e) => set({ name: e.target.value })}
                onKeyDown={(e) => e.key === 'Enter' && next()}
              />
            </label>
            <div className="field-row">
              <span>{translate('Album size')}</span>
              <div className="size-pick">
                <AlbumSizeSelect
                  className="field"
                  testId="wizard-size"
                  size={form.size}
                  custom={form.custom}
                  customLabel={translate('Custom…')}
                  onCustom={() => setForm((f) => withCustom(f, true))}
                  onPick={(id) => setForm((f) => ({ ...withCustom(f, false), size: id }))}
                />
                <div className="size-preview">
                  <div className="preview-box" style={{ aspectRatio: String(preview.aspect) }}>
                    {preview.spine && <span className="spine" />}
                  </div>
                  <span className="muted small">
                    {translate(preview.note.key, { w: preview.note.w, h: preview.note.h })}
                  </span>
                </div>
              </div>
            </div>
            {form.custom && (
              <div className="custom-grid">
                <label>
                  <span>{translate('Unit')}</span>
                  <select
                    className="field"
                    value={form.unit}
                    onChange={(e) => setForm((f) => withUnit(f, e.target.value as SizeUnit))}
                  >
                    <option value="cm">cm</option>
                    <option value="in">{translate('inch')}</option>
                    <option value="px">px</option>
                  </select>
                </label>
                <label>
                  <span>{translate('Print DPI')}</span>
                  <select className="field" value={form.dpi} onChange={(e) => set({ dpi: Number(e.target.value) })}>
                    {WIZARD_DPIS.map((d) => (
                      <option key={d} value={d}>
                        {d} DPI
                      </option>
                    ))}
                  </select>
                </label>
                <label className="wide">
                  <span>{translate('Spread size (width × height)')}</span>
                  <span className="inline">
                    <input
                      className="field num"
                      type="number"
                      value={form.spreadW}
                      onChange={(e) => set({ spreadW: e.target.value })}
                    />
                    ×
                    <input
                      className="field num"
                      type="number"
                      value={form.spreadH}
                      onChange={(e) => set({ spreadH: e.target.value })}
                    />
                    {form.unit === 'in' ? translate('inch') : form.unit}
                  </span>
                </label>
                <label>
                  <span>{translate('Safe zone')}</span>
                  <span className="inline">
                    <input
                      className="field num"
                      type="number"
                      min={0}
                      max={30}
                      value={form.safe}
                      onChange={(e) => set({ safe: e.target.value })}
                    />{' '}
                    mm
                  </span>
                </label>
                <label>
                  <span>{translate('Trim (edge cut)')}</span>
                  <span className="inline">
                    <input
                      className="field num"
                      type="number"
                      min={0}
                      max={30}
                      value={form.trim}
                      onChange={(e) => set({ trim: e.target.value })}
                    />{' '}
                    mm
                  </span>
                </label>
              </div>
            )}
            <label className="field-row">
              <span>{translate('Initial spreads')}</span>
              <span className="inline">
                <input
                  className="field num"
                  type="number"
                  min={1}
                  max={50}
                  value={form.spreads}
                  data-testid="wizard-spreads"
                  onChange={(e) => set({ spreads: e.target.value })}
                />
                <span className="muted small">
                  {translate('= {pages} pages · lab minimum 20 pages', {
                    pages: (parseInt(form.spreads, 10) || 1) * 2,
                  })}
                </span>
              </span>
            </label>
            <footer className="modal-foot">
              <button type="button" className="btn" onClick={onClose}>
                {translate('Cancel')}
              </button>
              <button type="button" className="btn primary" data-testid="wizard-continue" onClick={next}>
                {translate('Continue')} →
              </button>
            </footer>
          </div>
        ) : (
          <div className="modal-body">
            <h4>{translate('Layout background')}</h4>
            <label className="field-row">
              <span>{translate('Page background color')}</span>
              <span className="inline">
                <ColorInput value={form.background} onChange={(background) => set({ background })} />
                <code>{form.background}</code>
              </span>
            </label>
            <h4>{translate('Photos on the page')}</h4>
            <label className="field-row">
              <span>{translate('Border around photos')}</span>
              <span className="inline">
                <input
                  className="field num"
                  type="number"
                  min={0}
                  max={200}
                  step={1}
                  value={form.border}
                  onChange={(e) => set({ border: e.target.value })}
                />{' '}
                pt
                <ColorInput
                  title={translate('Border color')}
                  value={form.borderColor}
                  onChange={(borderColor) => set({ borderColor })}
                />
              </span>
            </label>
            <label className="field-row">
              <span>{translate('Gap between photos')}</span>
              <span className="inline">
                <input
                  className="field num"
                  type="number"
                  min={0}
                  max={200}
                  step={1}
                  value={form.gap}
                  onChange={(e) => set({ gap: e.target.value })}
                />{' '}
                pt
              </span>
            </label>
            <div className="field-row">
              <span>{translate('Suggested layout set')}</span>
              <div className="segmented">
                {LAYOUT_SOURCE_LABELS.map((s) => (
                  <button
                    key={s.id}
                    type="button"
                    className={form.layoutSource === s.id ? 'active' : ''}
                    onClick={() => set({ layoutSource: s.id })}
                  >
                    {translate(s.label)}
                  </button>
                ))}
              </div>
            </div>
            <footer className="modal-foot">
              <button type="button" className="btn" disabled={busy} onClick={() => set({ step: 1 })}>
                ← {translate('Back')}
              </button>
              <button
                type="button"
                className="btn primary"
                disabled={busy}
                data-testid="wizard-create"
                onClick={() => void create()}
              >
                {busy ? translate('Creating…') : translate('Create & choose save location')}
              </button>
            </footer>
          </div>
        )}
        <p className="hint foot-hint">
          {translate('The project is saved as a .album file — auto-saved as you design.')}
        </p>
      </div>
    </div>
  );
}
