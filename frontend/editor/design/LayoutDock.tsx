// The strip above the work area that offers layouts for the current spread:
// hovering one previews it on the canvas, a click applies it.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useAlbum } from '../../album/store';
import { convertFileSrc, dialog } from '../../host';
import { ensureLibraryTemplate } from '../../library/templateLoader';
import { categoriesOf, useLibrary } from '../../library/libraryStore';
import { deleteLibraryLayout } from '../../library/libraryDeletion';
import { openProjectFile, saveProjectFile } from '../../shared/commands';
import type { LayoutEntry } from '../../shared/layoutCommands';
import { translate } from '../../shared/translate';
import {
  customLayoutsVersion,
  customsJson,
  getPreferredSource,
  getTemplate,
  importCustomsJson,
  libraryTemplate,
  parseSizeCm,
  setPreferredSource,
  watchCustomLayouts,
  type SourcePreference,
  type Template,
} from '../../templates';
import { dockLibraryLayouts, dockTemplates, inTab, spotCount } from '../rules/layoutDockList';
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

/** The thumbnail of the spread's current template is kept in view. */
function useShownWhenActive(active: boolean) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (active) ref.current?.scrollIntoView?.({ block: 'nearest', inline: 'center' });
  }, [active]);
  return ref;
}

function Thumb({ template, shape, active }: { template: Template; shape: number; active: boolean }) {
  const ref = useShownWhenActive(active);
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

interface LibraryThumbProps {
  entry: LayoutEntry;
  active: boolean;
  busy: boolean;
  onEnter(entry: LayoutEntry): void;
  onLeave(): void;
  onPick(entry: LayoutEntry): void;
}

// A library layout is read only when it is hovered or picked; until then its thumbnail
// file and listed slot count stand for it.
function LibraryThumb({ entry, active, busy, onEnter, onLeave, onPick }: LibraryThumbProps) {
  const ref = useShownWhenActive(active);
  const loaded = libraryTemplate(entry.id);
  const slots = loaded?.slotCount ?? entry.slotCount;
  const title = [entry.name, entry.category, ...(loaded ? [translate('{n} slots', { n: loaded.slotCount })] : [])];
  return (
    <button
      ref={ref}
      type="button"
      className={`dock-thumb library${active ? ' active' : ''}${busy ? ' busy' : ''}`}
      data-layout={entry.id}
      title={title.join(' · ')}
      onPointerEnter={() => onEnter(entry)}
      onPointerLeave={onLeave}
      onClick={() => onPick(entry)}
    >
      {entry.thumbPath ? (
        <img className="dock-image" src={convertFileSrc(entry.thumbPath)} loading="lazy" draggable={false} alt="" />
      ) : (
        <span className="dock-shape" style={{ aspectRatio: '2' }} />
      )}
      {slots > 0 && <span className="dock-count">{slots}</span>}
      <span
        role="button"
        tabIndex={-1}
        className="dock-del"
        title={translate('Delete this layout')}
        onPointerEnter={(e) => e.stopPropagation()}
        onClick={(e) => {
          // Deleting is not choosing: the layout is neither applied nor previewed.
          e.stopPropagation();
          e.preventDefault();
          onLeave();
          void deleteLibraryLayout(entry);
        }}
      >
        ✕
      </span>
    </button>
  );
}

/** Loading library layouts for preview and apply, with the one being loaded marked busy. */
function useLibraryLoads() {
  const [busyId, setBusyId] = useState<string | null>(null);
  const hovered = useRef<string | null>(null);
  const load = async (entry: LayoutEntry) => {
    setBusyId(entry.id);
    try {
      return await ensureLibraryTemplate(entry);
    } finally {
      setBusyId((id) => (id === entry.id ? null : id));
    }
  };
  const album = useAlbum.getState;
  return {
    busyId,
    onEnter: (entry: LayoutEntry) => {
      hovered.current = entry.id;
      void load(entry).then((template) => {
        // The pointer may have moved on while the layout was read.
        if (template && hovered.current === entry.id) album().setPreviewTemplate(template.id);
      });
    },
    onLeave: () => {
      hovered.current = null;
      album().setPreviewTemplate(null);
    },
    onPick: (entry: LayoutEntry) => {
      void load(entry).then((template) => {
        if (template) album().applyTemplate(template.id);
      });
    },
  };
}

function kalemoTitle(library: readonly LayoutEntry[], size: string | null): string {
  const groups = categoriesOf(library);
  return [
    translate('Kalemo layout pack'),
    ...(size ? [translate('size {size}', { size })] : []),
    ...(groups.length > 0 ? [translate('groups: {list}', { list: groups.join(', ') })] : []),
  ].join(' · ');
}

export function LayoutDock({ onClose }: { onClose: () => void }) {
  const size = useAlbum((s) => s.size);
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const images = useAlbum((s) => s.images);
  const [tab, setTab] = useState<SourcePreference>(getPreferredSource);
  // A layout saved or imported shows at once.
  useSyncExternalStore(watchCustomLayouts, customLayoutsVersion);
  // However the dock closes (Esc, its button, the toolbar), the canvas preview goes with it.
  useEffect(() => () => useAlbum.getState().setPreviewTemplate(null), []);

  const layouts = useLibrary((s) => s.layouts);
  const loads = useLibraryLoads();

  const spots = spread ? spotCount(spread) : 0;
  const list = dockTemplates(size, spread, images);
  const library = dockLibraryLayouts(layouts, size, spread);
  const shown = inTab(list, tab);
  const shownLibrary = tab === 'all' || tab === 'kalemo' ? library : [];
  const thumbCount = shown.length + shownLibrary.length;
  const customs = inTab(list, 'custom');
  const page = parseSizeCm(size);
  const coverShape = spread?.isCover && page ? ((spread.pages === 1 ? 1 : 2) * page.w) / page.h : null;
  const chooseTab = (next: SourcePreference) => {
    setTab(next);
    setPreferredSource(next);
  };
  const tabs: { id: SourcePreference; label: string; n: number; title?: string }[] = [
    { id: 'all', label: translate('All'), n: list.length + library.length },
    { id: 'basic', label: translate('Basic'), n: inTab(list, 'basic').length },
    ...(customs.length > 0 || tab === 'custom'
      ? [{ id: 'custom' as const, label: translate('My templates'), n: customs.length }]
      : []),
    // The pack's name is shown as it stands.
    ...(library.length > 0
      ? [{ id: 'kalemo' as const, label: 'Kalemo', n: library.length, title: kalemoTitle(library, size) }]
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
            <button
              key={t.id}
              type="button"
              className={tab === t.id ? 'active' : ''}
              title={t.title}
              onClick={() => chooseTab(t.id)}
            >
              {`${t.label} (${t.n})`}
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
      <div className="dock-row" style={{ ['--dock-cols' as string]: Math.min(MAX_COLUMNS, Math.max(1, thumbCount)) }}>
        {thumbCount === 0 ? (
          <p className="muted dock-empty">{empty}</p>
        ) : (
          <>
            {shown.map((t) => (
              <Thumb
                key={t.id}
                template={t}
                shape={coverShape ?? (t.ratioWH || 2)}
                active={!!spread && getTemplate(spread.templateId)?.id === t.id}
              />
            ))}
            {shownLibrary.map((entry) => (
              <LibraryThumb
                key={entry.id}
                entry={entry}
                active={spread?.templateId === entry.id}
                busy={loads.busyId === entry.id}
                onEnter={loads.onEnter}
                onLeave={loads.onLeave}
                onPick={loads.onPick}
              />
            ))}
          </>
        )}
      </div>
    </div>
  );
}
