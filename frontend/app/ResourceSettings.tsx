import { useEffect, useState } from 'react';
import { useAlbum } from '../album/store';
import { useDesignList, useSaveTemplateDialog } from '../editor/design/designLibrary';
import { khoEnabled } from '../library/khoClient';
import { elementCategories, useElements } from '../library/libraryItems';
import { categoriesOf, useLibrary } from '../library/libraryStore';
import { errorText } from '../shared/errorText';
import { useFonts } from '../shared/fontStore';
import { translate } from '../shared/translate';
import type { PackKind } from './packDownload';
import type { ResourceOps } from './resourceOps';

type Job = 'sync-layout' | 'sync-typo' | 'sync-element' | 'layout' | 'typo' | 'font';

const DOWNLOAD_LABELS: Record<PackKind, () => string> = {
  layout: () => translate('Downloading layout pack'),
  typo: () => translate('Downloading typo pack'),
  element: () => translate('Downloading element pack'),
};

// A failure text may carry its own "Error:" prefix; the message line gives its own.
const withoutErrorPrefix = (text: string) => text.replace(/^Error:\s*/, '');

interface Props {
  ops: ResourceOps;
  /** Closes the settings dialog (before the save-template dialog opens). */
  onClose: () => void;
}

// The settings dialog's tab "Software resources – My resources": the packs, the
// fonts, the template library and Mine. Every action shows its outcome in one
// message line at the bottom.
export function ResourceSettings({ ops, onClose }: Props) {
  const [job, setJob] = useState<Job | null>(null);
  const [message, setMessage] = useState('');
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [links, setLinks] = useState<Partial<Record<PackKind, string>>>({});
  const [designFolder, setDesignFolder] = useState(() => ops.designFolder());
  const [userRoot, setUserRoot] = useState(() => ops.userRoot?.() ?? null);
  const [fontFolders, setFontFolders] = useState(() => ops.fontFolders());
  // Remembered pack folders change when a pack loads, downloads or is reset.
  const [, setFoldersSeen] = useState(0);
  const rereadFolders = () => setFoldersSeen((n) => n + 1);

  useEffect(() => {
    if (!ops.downloadPack) return;
    let live = true;
    for (const kind of ['layout', 'typo', 'element'] as const) {
      void ops.releaseUrl(kind).then((url) => live && url && setLinks((l) => ({ ...l, [kind]: url })));
    }
    return () => {
      live = false;
    };
  }, [ops]);

  // A download outlives the dialog: reopened while one runs, the tab waits for it.
  const downloading = useAlbum((s) => s.packSync) !== null;
  const busy = job !== null || downloading;

  const download = async (kind: PackKind, url: string) => {
    const label = DOWNLOAD_LABELS[kind]();
    setJob(`sync-${kind}`);
    setMessage('');
    setProgress({ done: 0, total: 0 });
    ops.setPackSync({ label, done: 0, total: 0 });
    try {
      const result = await ops.downloadPack!(url, kind, (done, total) => {
        setProgress({ done, total });
        ops.setPackSync({ label, done, total });
      });
      setMessage(
        result.downloaded === 0 && result.removed === 0
          ? translate('Pack is up to date ({n} files).', { n: result.kept })
          : translate('Pack updated: {down} new, {removed} removed, {kept} kept.', {
              down: result.downloaded,
              removed: result.removed,
              kept: result.kept,
            }),
      );
    } catch (error) {
      setMessage(`${translate('Update error:')} ${withoutErrorPrefix(errorText(error))}`);
    } finally {
      setJob(null);
      setProgress(null);
      ops.setPackSync(null);
      rereadFolders();
    }
  };

  const loadPack = async (kind: 'layout' | 'typo', loaded: string, failed: string) => {
    setJob(kind);
    try {
      if (await ops.pickPack![kind]()) setMessage(loaded);
    } catch (error) {
      setMessage(`${failed} ${errorText(error)}`);
    } finally {
      setJob(null);
      rereadFolders();
    }
  };

  const loadElements = async () => {
    setMessage('');
    try {
      await ops.pickPack!.element();
    } catch (error) {
      setMessage(errorText(error));
    }
    rereadFolders();
  };

  const runFontScan = async (report: boolean) => {
    setJob('font');
    try {
      const n = await ops.reindexFonts();
      if (report) setMessage(translate('{n} fonts in the library', { n }));
    } catch (error) {
      if (report) setMessage(`${translate('Font scan error:')} ${errorText(error)}`);
    } finally {
      setJob(null);
    }
  };

  const addFontFolder = async () => {
    const folder = await ops.pickFolder();
    if (!folder) return;
    ops.addFontFolder(folder);
    setFontFolders(ops.fontFolders());
    setMessage('');
    await runFontScan(true);
  };

  const removeFontFolder = async (folder: string) => {
    ops.removeFontFolder(folder);
    setFontFolders(ops.fontFolders());
    await runFontScan(false);
  };

  const reset = async () => {
    if (!(await ops.ask(translate('Unlink all resource folders? Nothing is deleted from disk.')))) return;
    await ops.resetResourceLibrary!();
    rereadFolders();
    // With the store on there are no folders to load: its own templates are listed again.
    setMessage(
      translate(
        khoEnabled()
          ? 'Library unlinked. The template library lists its own templates again.'
          : 'Library unlinked. Load your resource folders above.',
      ),
    );
  };

  const checkStore = async () => {
    setJob('sync-layout');
    try {
      const { changed } = await ops.syncAllKho!();
      setMessage(translate(changed ? 'Template library updated.' : 'The template library is up to date.'));
    } catch (error) {
      const code = withoutErrorPrefix(errorText(error));
      setMessage(`${translate('Error:')} ${ops.khoErrorText ? ops.khoErrorText(code) : code}`);
    } finally {
      setJob(null);
    }
  };

  const downloadButton = (kind: PackKind) => {
    const url = links[kind];
    if (!ops.downloadPack || !url) return null;
    return (
      <button
        type="button"
        className="btn"
        data-testid={`download-${kind}`}
        disabled={busy}
        title={translate('Downloads only new/changed items — not the whole pack')}
        onClick={() => void download(kind, url)}
      >
        {job === `sync-${kind}`
          ? translate('Downloading…')
          : `⟳ ${translate('Download / update from the Kalemo library')}`}
      </button>
    );
  };

  return (
    <div className="resource-settings" data-testid="resource-settings">
      <h3 className="settings-group">{translate('Software resources')}</h3>
      {khoEnabled() ? (
        <StoreSection busy={busy} checking={job === 'sync-layout'} onCheck={ops.syncAllKho && checkStore} />
      ) : (
        <>
          <PackSection
            kind="layout"
            heading={`1 · ${translate('Layout pack (Kalemo)')}`}
            figure={(v) => translate('{n} items · {g} groups: {names}', v)}
            placeholder={translate(
              'Choose the layout pack folder (each subfolder = 1 group: cover-25x35, layout-30x30…)',
            )}
            folder={ops.packFolder('layout')}
            busy={busy}
            loading={job === 'layout'}
            onLoad={
              ops.pickPack &&
              (() => void loadPack('layout', translate('Layout pack loaded.'), translate('Load layout pack error:')))
            }
          >
            {downloadButton('layout')}
          </PackSection>
          <PackSection
            kind="typo"
            heading={`2 · ${translate('Typo pack')}`}
            figure={(v) => translate('{n} typos · {g} groups: {names}', v)}
            placeholder={translate('Choose the typo pack folder (subfolder = group: vn, korea, fashion…)')}
            folder={ops.packFolder('typo')}
            busy={busy}
            loading={job === 'typo'}
            onLoad={
              ops.pickPack &&
              (() => void loadPack('typo', translate('Typo pack loaded.'), translate('Load typo pack error:')))
            }
          >
            {downloadButton('typo')}
          </PackSection>
          <PackSection
            kind="element"
            heading={`3 · ${translate('Element pack')}`}
            figure={(v) => translate('{n} elements · {g} groups: {names}', v)}
            placeholder={translate('Choose the element/sticker folder (subfolder = group).')}
            folder={ops.packFolder('element')}
            busy={busy}
            loading={false}
            onLoad={ops.pickPack && (() => void loadElements())}
          >
            {downloadButton('element')}
          </PackSection>
        </>
      )}
      <FontSection
        folders={fontFolders}
        busy={busy}
        scanning={job === 'font'}
        onAdd={() => void addFontFolder()}
        onRemove={(folder) => void removeFontFolder(folder)}
      />
      {ops.resetResourceLibrary && (
        <section className="settings-section" data-testid="reset-section">
          <h3>{translate('Reset resource library')}</h3>
          <p className="hint">
            {translate(
              khoEnabled()
                ? 'Unlink the old layout / typo / element folders. Files on disk stay untouched; the template library keeps its own templates.'
                : 'Unlink the layout / typo / element folders. Files on disk stay untouched — load a folder again to get everything back.',
            )}
          </p>
          <button type="button" className="btn" disabled={busy} onClick={() => void reset()}>
            {translate('Reset…')}
          </button>
        </section>
      )}
      <h3 className="settings-group">{translate('My resources')}</h3>
      <TemplateSection
        busy={busy}
        folder={designFolder}
        onSave={() => {
          onClose();
          useSaveTemplateDialog.getState().open();
        }}
        onChooseFolder={() =>
          void ops
            .chooseDesignFolder()
            .then((chosen) => chosen && setDesignFolder(ops.designFolder()))
            .catch((error: unknown) => setMessage(errorText(error)))
        }
      />
      {ops.chooseUserRoot && (
        <section className="settings-section" data-testid="mine-section">
          <div className="settings-folder" title={userRoot ?? undefined}>
            {`${translate('Mine')}: ${userRoot ?? translate('No folder yet')}`}
          </div>
          <button
            type="button"
            className="btn"
            disabled={busy}
            onClick={() =>
              void ops.chooseUserRoot!()
                .then((chosen) => chosen && setUserRoot(ops.userRoot?.() ?? null))
                .catch((error: unknown) => setMessage(errorText(error)))
            }
          >
            {translate(userRoot ? 'Change folder…' : 'Choose folder…')}
          </button>
          <p className="hint">
            {translate(
              'Your own typos, layouts, covers and elements (tab MINE) live in this folder — separate from the Kalemo packs, never overwritten by a pack update.',
            )}
          </p>
        </section>
      )}
      {progress && progress.total > 0 && (
        <div className="settings-progress" data-testid="pack-progress">
          <progress max={progress.total} value={progress.done} />
          <span>{`${progress.done}/${progress.total}`}</span>
        </div>
      )}
      {message && (
        <p className="settings-message" data-testid="settings-message">
          {message}
        </p>
      )}
    </div>
  );
}

function StoreSection({ busy, checking, onCheck }: { busy: boolean; checking: boolean; onCheck?: () => void }) {
  const layouts = useLibrary((s) => s.packLayouts.length);
  const typos = useLibrary((s) => s.typos.length);
  const elements = useElements((s) => s.elements.length);
  return (
    <section className="settings-section">
      <h3>{`1 · ${translate('Kalemo template library (online)')}`}</h3>
      <div className="settings-figure">
        {translate('{a} layouts · {b} typos · {c} elements', { a: layouts, b: typos, c: elements })}
      </div>
      {onCheck && (
        <button type="button" className="btn" disabled={busy} onClick={onCheck}>
          {checking ? translate('Checking…') : `⟳ ${translate('Check for new templates')}`}
        </button>
      )}
      <p className="hint">
        {translate(
          'Previews are kept on this computer; each template downloads the first time you use it and stays (encrypted) for next time.',
        )}
      </p>
    </section>
  );
}

interface PackSectionProps {
  kind: PackKind;
  heading: string;
  figure: (values: { n: number; g: number; names: string }) => string;
  placeholder: string;
  folder: string | null;
  busy: boolean;
  loading: boolean;
  onLoad?: () => void;
  children: React.ReactNode;
}

function PackSection({
  kind,
  heading,
  figure,
  placeholder,
  folder,
  busy,
  loading,
  onLoad,
  children,
}: PackSectionProps) {
  const layouts = useLibrary((s) => s.packLayouts);
  const typos = useLibrary((s) => s.typos);
  const elements = useElements((s) => s.elements);
  const items = kind === 'layout' ? layouts : kind === 'typo' ? typos : elements;
  const groups = kind === 'element' ? elementCategories(items) : categoriesOf(items);
  return (
    <section className="settings-section" data-testid={`pack-${kind}`}>
      <h3>{heading}</h3>
      <div className="settings-figure">
        {items.length > 0
          ? figure({ n: items.length, g: groups.length, names: groups.join(', ') })
          : translate('Not loaded')}
      </div>
      {onLoad && (
        <button type="button" className="btn" disabled={busy} onClick={onLoad}>
          {loading ? translate('Loading…') : translate(items.length > 0 ? 'Change folder…' : 'Load pack…')}
        </button>
      )}
      {children}
      <p className="hint" title={folder ?? undefined}>
        {folder ?? placeholder}
      </p>
    </section>
  );
}

interface FontSectionProps {
  folders: string[];
  busy: boolean;
  scanning: boolean;
  onAdd: () => void;
  onRemove: (folder: string) => void;
}

function FontSection({ folders, busy, scanning, onAdd, onRemove }: FontSectionProps) {
  const count = useFonts((s) => s.index.length);
  return (
    <section className="settings-section" data-testid="font-section">
      <h3>{`4 · ${translate('Fonts')}`}</h3>
      <div className="settings-figure">{translate('{n} fonts in the library', { n: count })}</div>
      <button type="button" className="btn" disabled={busy} onClick={onAdd}>
        {scanning ? translate('Scanning…') : translate('＋ Add a font folder…')}
      </button>
      <p className="hint">
        {translate(
          'Scans the fonts installed on this computer. For fonts kept in a folder (not installed), add that folder here.',
        )}
      </p>
      {folders.length > 0 && (
        <ul className="settings-folders">
          {folders.map((folder) => (
            <li key={folder}>
              <span title={folder}>{folder}</span>
              <button
                type="button"
                className="icon-btn"
                disabled={busy}
                title={translate('Remove this folder')}
                onClick={() => onRemove(folder)}
              >
                ✕
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

interface TemplateSectionProps {
  busy: boolean;
  folder: string | null;
  onSave: () => void;
  onChooseFolder: () => void;
}

function TemplateSection({ busy, folder, onSave, onChooseFolder }: TemplateSectionProps) {
  const designs = useDesignList((s) => s.designs.length);
  const spreads = useAlbum((s) => s.spreads.length);
  const figure =
    designs > 0
      ? translate('{n} templates in the library', { n: designs })
      : spreads > 0
        ? translate('{n} spreads — save the design to reuse for other clients', { n: spreads })
        : translate('No album yet');
  return (
    <section className="settings-section" data-testid="template-section">
      <h3>{translate('Template library')}</h3>
      <div className="settings-figure">{figure}</div>
      <button type="button" className="btn primary" disabled={busy || spreads === 0} onClick={onSave}>
        {translate('Save as template…')}
      </button>
      <div className="settings-folder" title={folder ?? undefined}>
        {folder ?? translate("No library folder yet — you'll pick one when saving.")}
      </div>
      <button type="button" className="btn" disabled={busy} onClick={onChooseFolder}>
        {translate(folder ? 'Change folder…' : 'Choose folder…')}
      </button>
      <p className="hint">
        {translate(
          'Saved templates appear in the TEMPLATES tab (Albums / Pages). Keep the folder on a drive you back up — a software problem never loses them.',
        )}
      </p>
    </section>
  );
}
