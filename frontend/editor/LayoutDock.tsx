// The strip above the work area that offers layouts for the current spread:
// hovering one previews it on the canvas, a click applies it.
import { useEffect, useRef, useState } from 'react';
import { useAlbum } from '../album/store';
import { dialog } from '../host';
import { openProjectFile, saveProjectFile } from '../shared/commands';
import { translate } from '../shared/translate';
import {
  customsJson,
  getPreferredSource,
  getTemplate,
  importCustomsJson,
  parseSizeCm,
  setPreferredSource,
  type SourcePreference,
  type Template,
} from '../templates';
import { dockTemplates, inTab, spotCount } from './layoutDockList';
import './autoDesign.css';

const MAX_COLUMNS = 10;
const TITLE = 'My templates';
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

async function exportCustoms(): Promise<void> {
  const path = await dialog.save({
    defaultPath: 'my-templates.json',
    filters: [{ name: 'JSON', extensions: ['json'] }],
  });
  if (!path) return;
  await saveProjectFile(path, customsJson());
  await dialog.message(translate('Exported to:') + '\n' + path, { title: translate(TITLE) });
}

async function importCustoms(): Promise<number> {
  const picked = await dialog.open({ multiple: false, filters: [{ name: 'JSON', extensions: ['json'] }] });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return 0;
  const n = importCustomsJson(await openProjectFile(path));
  await dialog.message(translate('Imported {n} templates.', { n }), { title: translate(TITLE) });
  return n;
}

function Thumb({ template, shape, active }: { template: Template; shape: number; active: boolean }) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (active) ref.current?.scrollIntoView?.({ block: 'nearest', inline: 'center' });
  }, [active]);
  const album = useAlbum.getState;
  return (
    <button
      ref={ref}
      type="button"
      className={`dock-thumb${active ? ' active' : ''}`}
      data-template={template.id}
      title={translate('{name} · {n} slots', { name: template.name, n: template.slotCount })}
      onPointerEnter={() => album().setPreviewTemplate(template.id)}
      onPointerLeave={() => album().setPreviewTemplate(null)}
      onClick={() => album().applyTemplate(template.id)}
    >
      <span className="dock-shape" style={{ aspectRatio: String(shape) }}>
        {template.slots.map((s, i) => (
          <i
            key={i}
            style={{ left: `${s.x * 100}%`, top: `${s.y * 100}%`, width: `${s.w * 100}%`, height: `${s.h * 100}%` }}
          />
        ))}
      </span>
      <span className="dock-count">{template.slotCount}</span>
    </button>
  );
}

export function LayoutDock({ onClose }: { onClose: () => void }) {
  const size = useAlbum((s) => s.size);
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const images = useAlbum((s) => s.images);
  const [tab, setTab] = useState<SourcePreference>(getPreferredSource);
  const [, setImported] = useState(0);
  // However the dock closes (Esc, its button, the toolbar), the canvas preview goes with it.
  useEffect(() => () => useAlbum.getState().setPreviewTemplate(null), []);

  const spots = spread ? spotCount(spread) : 0;
  const list = dockTemplates(size, spread, images);
  const shown = inTab(list, tab);
  const customs = inTab(list, 'custom');
  const page = parseSizeCm(size);
  const coverShape = spread?.isCover && page ? ((spread.pages === 1 ? 1 : 2) * page.w) / page.h : null;
  const chooseTab = (next: SourcePreference) => {
    setTab(next);
    setPreferredSource(next);
  };
  const tabs: { id: SourcePreference; label: string; n: number }[] = [
    { id: 'all', label: 'All', n: list.length },
    { id: 'basic', label: 'Basic', n: inTab(list, 'basic').length },
    ...(customs.length > 0 || tab === 'custom'
      ? [{ id: 'custom' as const, label: 'My templates', n: customs.length }]
      : []),
  ];
  const close = () => {
    useAlbum.getState().setPreviewTemplate(null);
    onClose();
  };

  const empty =
    tab === 'custom' ? (
      <>
        {translate('No templates yet')}
        {spots > 0 ? ` (${translate('{n} slots', { n: spots })})` : ''}
        {translate('. Arrange a layout you like, then right-click the spread background →')}{' '}
        <b>{translate('“Save layout as template”')}</b>.
      </>
    ) : tab === 'all' ? (
      translate('No layout pack loaded — ⚙ Settings.')
    ) : (
      `${translate('No templates in this group')} ${spots > 0 ? `(${translate('{n} slots', { n: spots })})` : ''}.`
    );

  return (
    <div
      className="layout-dock"
      data-testid="layout-dock"
      onPointerLeave={() => useAlbum.getState().setPreviewTemplate(null)}
    >
      <div className="dock-bar">
        <b>{spots > 0 ? translate('Layout · {n} slots', { n: spots }) : translate('All layouts')}</b>
        <button
          type="button"
          className="btn small"
          title={translate('Blank page — clear the layout and design it yourself')}
          onClick={() => useAlbum.getState().clearTemplate()}
        >
          {'▢ ' + translate('Blank page')}
        </button>
        <span className="segments">
          {tabs.map((t) => (
            <button key={t.id} type="button" className={tab === t.id ? 'active' : ''} onClick={() => chooseTab(t.id)}>
              {`${translate(t.label)} (${t.n})`}
            </button>
          ))}
        </span>
        {tab === 'custom' && (
          <>
            <button
              type="button"
              className="btn small"
              title={translate('Export My templates to a file')}
              onClick={() =>
                void exportCustoms().catch((e: unknown) => dialog.message(errorText(e), { kind: 'error' }))
              }
            >
              {'⤓ ' + translate('Export')}
            </button>
            <button
              type="button"
              className="btn small"
              title={translate('Import My templates from a file')}
              onClick={() =>
                void importCustoms().then(
                  (n) => {
                    setImported((k) => k + 1);
                    if (n > 0) chooseTab('custom');
                  },
                  (e: unknown) => dialog.message(errorText(e), { kind: 'error' }),
                )
              }
            >
              {'⤒ ' + translate('Import')}
            </button>
          </>
        )}
        <span className="muted dock-hint">{translate('hover = preview · click = apply')}</span>
        <button type="button" className="icon-btn" title={translate('Close (Esc)')} onClick={close}>
          ✕
        </button>
      </div>
      <div className="dock-row" style={{ ['--dock-cols' as string]: Math.min(MAX_COLUMNS, Math.max(1, shown.length)) }}>
        {shown.length === 0 ? (
          <p className="muted dock-empty">{empty}</p>
        ) : (
          shown.map((t) => (
            <Thumb
              key={t.id}
              template={t}
              shape={coverShape ?? (t.ratioWH || 2)}
              active={!!spread && getTemplate(spread.templateId)?.id === t.id}
            />
          ))
        )}
      </div>
    </div>
  );
}
