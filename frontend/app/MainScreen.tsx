import { HealthBanner } from './HealthBanner';
import { CacheSettings } from './CacheSettings';
import { ResourceSettings } from './ResourceSettings';
import { settingsResourceOps } from './resourceOps';
import { AlbumTabBar } from './AlbumTabBar';
import { openProjectInTab, registerActiveTab } from './albumTabs';
import { Fragment, useEffect, useState } from 'react';
import { HomeRecents } from './HomeRecents';
import { NewAlbumWizard } from './NewAlbumWizard';
import { newFromAlbumTemplate } from './newFromTemplate';
import { openAlbumFailed } from './openAlbum';
import { isAlbumOpen, useProject } from '../album/project';
import { albumPageCount } from '../album/spreads';
import { useAlbum } from '../album/store';
import { AllSpreadsGrid } from '../editor/pages/AllSpreadsGrid';
import { AutoDesignDialog } from '../editor/design/AutoDesignDialog';
import { ExportDialog } from '../render/export/ExportDialog';
import { ExportToasts } from '../render/export/ExportToasts';
import { NoticeToasts } from './NoticeToasts';
import { StoreToasts } from './StoreToasts';
import { ColorButton } from '../editor/panels/color/ColorPicker';
import { useDesignList } from '../editor/design/designLibrary';
import { LayersPanel } from '../editor/panels/layers/LayersPanel';
import { LayoutDock } from '../editor/design/LayoutDock';
import { PagesStrip } from '../editor/pages/PagesStrip';
import { SaveTemplateDialog } from '../editor/design/SaveTemplateDialog';
import { SaveToMineDialog } from '../editor/design/SaveToMineDialog';
import { SlideShow } from '../editor/pages/SlideShow';
import { LockNote, PropsTabBar } from '../editor/panels/properties/PropertiesPanel';
import { SpreadWorkspace } from '../editor/workspace/SpreadWorkspace';
import { cancelImport } from '../photos/importRunner';
import { PhotoTray } from '../photos/PhotoTray';
import { LibraryPanel } from '../library/LibraryPanel';
import { libraryLinks } from './libraryLinks';
import { isDialogAvailable, useFrame } from './frameStore';
import { keyHint, useActionKeys } from '../shared/actions/keymap';
import { runAction, type ActionId } from '../shared/actions/registry';
import { dragEditorWidth, dragLibraryWidth } from './panelPrefs';
import { InterfaceSettings, ShortcutEditor } from './ShortcutEditor';
import { Splitter } from './Splitter';
import { ResizeEdges } from './ResizeEdges';
import { ResourceHub } from './ResourceHub';
import { TitleBar } from './TitleBar';
import { Tooltips } from './Tooltips';
import { noticeBottom } from '../shared/noticeStack';
import { translate } from '../shared/translate';
import { zoomedIn, zoomedOut } from './menuRunner';
import { EDIT_TAB_EVENT } from '../shared/events';
import { useEditorSideOnSelection } from './editorSideOnSelection';
import { LoupeToolButton, ShapeToolButton } from './canvasToolMenus';

// The editor asks for its panel: open it on the layers tab, or on the properties.
function useEditTabRequests() {
  useEffect(() => {
    const show = (e: Event) => {
      const frame = useFrame.getState();
      frame.setPref('propsMin', false);
      frame.setPropsTab((e as CustomEvent<unknown>).detail === 'layers' ? 'layers' : 'layout');
    };
    window.addEventListener(EDIT_TAB_EVENT, show);
    return () => window.removeEventListener(EDIT_TAB_EVENT, show);
  }, []);
}

export function MainScreen({ runMenuCommand }: { runMenuCommand: (id: string) => void }) {
  const frame = useFrame();
  useEditTabRequests();
  useEditorSideOnSelection();
  const size = useAlbum((s) => s.size);
  const spreads = useAlbum((s) => s.spreads);
  const images = useAlbum((s) => s.images);
  const viewZoom = useAlbum((s) => s.viewZoom);
  const importing = useAlbum((s) => s.importing);
  const dockOpen = useAlbum((s) => s.layoutDockOpen);
  const designs = useDesignList((s) => s.designs);
  const path = useProject((s) => s.path);
  useActionKeys();
  const open = isAlbumOpen(path, size);
  const key = keyHint;
  const used = new Set(spreads.flatMap((s) => s.imageIds).filter(Boolean)).size;
  const pages = albumPageCount(spreads, size);

  const library = frame.leftOpen ? (
    <aside className="side library-side" style={{ width: frame.leftW }}>
      <div className="side-head">
        <span>{translate('Library')}</span>
        <button
          type="button"
          className="icon-btn"
          title={translate('Collapse library ({key})', { key: key('toggleLibrary') })}
          onClick={() => frame.setPref('leftOpen', false)}
        >
          ‹
        </button>
      </div>
      <div className="side-body">
        <LibraryPanel designs={designs} links={libraryLinks} />
      </div>
      <Splitter
        onDrag={(dx) => frame.setPref('leftW', dragLibraryWidth(useFrame.getState().leftW, dx, frame.swapSides))}
      />
    </aside>
  ) : (
    <button
      type="button"
      className="side-collapsed"
      title={translate('Open library ({key})', { key: key('toggleLibrary') })}
      onClick={() => frame.setPref('leftOpen', true)}
    >
      {translate('Library') + ' ›'}
    </button>
  );

  const editor = frame.propsMin ? (
    <button
      type="button"
      className="side-collapsed"
      title={translate('Open editor panel ({key})', { key: key('toggleProps') })}
      onClick={() => frame.setPref('propsMin', false)}
    >
      {'‹ ' + translate('Editor')}
    </button>
  ) : (
    <aside className="side editor-side" style={{ width: frame.propsW }}>
      <Splitter
        onDrag={(dx) => frame.setPref('propsW', dragEditorWidth(useFrame.getState().propsW, dx, frame.swapSides))}
      />
      <div className="side-head tabs">
        <PropsTabBar active={frame.propsTab} onPick={frame.setPropsTab} />
        <button
          type="button"
          className="icon-btn"
          title={translate('Collapse editor panel ({key})', { key: key('toggleProps') })}
          onClick={() => frame.setPref('propsMin', true)}
        >
          ›
        </button>
      </div>
      <div className="side-body">
        <div hidden={frame.propsTab !== 'photos'} className="tab-page">
          <PhotoTray />
        </div>
        <div hidden={frame.propsTab !== 'layers'} className="tab-page">
          {frame.propsTab === 'layers' && <LayersPanel />}
        </div>
        <div hidden={frame.propsTab !== 'layout'} className="tab-page">
          <LockNote />
        </div>
      </div>
    </aside>
  );

  return (
    <div className="app-shell">
      <TitleBar onMenu={runMenuCommand} />
      <div className="app">
        <header className="topbar">
          <div className="topbar-left">
            <button
              type="button"
              className="btn"
              disabled={!open}
              title={translate("Clear this spread's layout (blank page)")}
              onClick={() => useAlbum.getState().clearTemplate()}
            >
              {translate('Reset')}
            </button>
            <span className="group">
              <button
                type="button"
                className="btn icon-btn"
                title={translate('Undo ({key})', { key: key('undo') })}
                onClick={() => runAction('undo')}
              >
                ↶
              </button>
              <button
                type="button"
                className="btn icon-btn"
                title={translate('Redo ({key})', { key: key('redo') })}
                onClick={() => runAction('redo')}
              >
                ↷
              </button>
            </span>
            <button
              type="button"
              className="btn"
              data-testid="auto-design-open"
              disabled={images.length === 0 || importing || !isDialogAvailable('autoDesign')}
              title={
                importing
                  ? translate('Importing photos — wait to finish before Auto Design')
                  : translate('Auto-build the album ({key})', { key: key('autoDesign') })
              }
              onClick={() => runAction('autoDesign')}
            >
              {importing ? translate('Importing photos…') : translate('Auto Design')}
            </button>
            <button
              type="button"
              className={`btn${dockOpen ? ' active' : ''}`}
              disabled={!open}
              data-testid="layout-dock-toggle"
              title={translate('Layout (click again to close)')}
              onClick={() => useAlbum.getState().setLayoutDock(!dockOpen)}
            >
              {translate('Layout')}
            </button>
          </div>
          <div className="topbar-mid">
            <span className="status" data-testid="album-status">
              {translate('{n} spreads ({pages} pages)', { n: spreads.length, pages }) +
                ' · ' +
                translate('{used}/{total} photos used', { used, total: images.length })}
            </span>
          </div>
          <div className="topbar-right">
            <button
              type="button"
              className="btn"
              disabled={spreads.length === 0}
              title={
                (frame.strip ? translate('Hide the pages strip') : translate('Show the pages strip')) +
                ` (${key('toggleStrip')})`
              }
              onClick={() => frame.setPref('strip', !frame.strip)}
            >
              {translate('Pages')}
            </button>
            <span className="group zoom">
              <button
                type="button"
                className="btn icon-btn"
                title={translate('Zoom out (Ctrl + scroll)')}
                onClick={() => useAlbum.getState().setViewZoom(zoomedOut(viewZoom))}
              >
                −
              </button>
              <button
                type="button"
                className="btn"
                title={translate('Reset zoom (fit)')}
                onClick={() => useAlbum.getState().setViewZoom(1)}
              >
                {Math.round(viewZoom * 100)}%
              </button>
              <button
                type="button"
                className="btn icon-btn"
                title={translate('Zoom in (Ctrl + scroll)')}
                onClick={() => useAlbum.getState().setViewZoom(zoomedIn(viewZoom))}
              >
                +
              </button>
            </span>
            <button
              type="button"
              className="btn icon-btn"
              disabled={spreads.length === 0 || !isDialogAvailable('gridView')}
              title={translate('Grid view — all spreads')}
              onClick={() => frame.open('gridView')}
            >
              ▦
            </button>
            <button
              type="button"
              className="btn icon-btn"
              disabled={spreads.length === 0 || !isDialogAvailable('fullView')}
              title={translate('Full view — this spread fullscreen')}
              onClick={() => frame.open('fullView')}
            >
              ⬚
            </button>
            <button
              type="button"
              className="btn"
              disabled={spreads.length === 0 || !isDialogAvailable('slideShow')}
              title={translate('Client view — album slide show ({key})', { key: key('slideShow') })}
              onClick={() => frame.open('slideShow')}
            >
              {translate('Slide Show')}
            </button>
            <button
              type="button"
              className="btn primary"
              disabled={!open || !isDialogAvailable('export')}
              onClick={() => frame.open('export')}
            >
              {translate('Export album')}
            </button>
            <button
              type="button"
              className="btn icon-btn"
              title={translate('Settings · load font / layout / typo packs')}
              onClick={() => frame.open('settings')}
            >
              ⚙
            </button>
          </div>
        </header>
        <main className={`main${frame.swapSides ? ' swapped' : ''}`}>
          {library}
          <section className="centre">
            {open && <HealthBanner />}
            {open && dockOpen && <LayoutDock onClose={() => useAlbum.getState().setLayoutDock(false)} />}
            <div className="work-zone" data-testid="work-zone">
              {open ? <CanvasArea /> : <EmptyCanvas onNew={() => runMenuCommand('file_new')} />}
            </div>
            {open && frame.strip && spreads.length > 0 && <PagesStrip />}
          </section>
          {editor}
        </main>
      </div>
      {frame.dialogs.wizard && (
        <NewAlbumWizard
          onClose={() => {
            frame.close('wizard');
            // The new album's tab, or the parked one again when none was made.
            registerActiveTab();
          }}
          ColorInput={ColorButton}
        />
      )}
      {frame.dialogs.autoDesign && <AutoDesignDialog onClose={() => frame.close('autoDesign')} />}
      <SaveTemplateDialog />
      <SaveToMineDialog />
      {frame.dialogs.settings && <SettingsDialog onClose={() => frame.close('settings')} />}
      {open && spreads.length > 0 && <AlbumViews />}
      {frame.dialogs.export && <ExportDialog onClose={() => frame.close('export')} />}
      {frame.dropOverlay && (
        <div className="drop-overlay">
          <div className="drop-box">{'＋ ' + translate('Drop photos here to add')}</div>
        </div>
      )}
      {frame.dialogs.hub && <ResourceHub onClose={() => frame.close('hub')} />}
      <Toasts />
      <ExportToasts />
      <StoreToasts />
      <NoticeToasts />
      <ResizeEdges />
      <Tooltips />
      <AlbumTabBar />
    </div>
  );
}

// The views of the whole album; the grid hands a spread on to the full view.
function AlbumViews() {
  const frame = useFrame();
  return (
    <>
      {frame.dialogs.gridView && (
        <AllSpreadsGrid
          onClose={() => frame.close('gridView')}
          onFullView={() => {
            frame.close('gridView');
            frame.open('fullView');
          }}
        />
      )}
      {frame.dialogs.slideShow && <SlideShow onClose={() => frame.close('slideShow')} />}
      {frame.dialogs.fullView && <SlideShow flat onClose={() => frame.close('fullView')} />}
    </>
  );
}

// The home screen's opens report failures in its own words (the menu's differ).
const openFromHome = (path?: string) =>
  void openProjectInTab(path).catch((error: unknown) => openAlbumFailed(error, path));

function EmptyCanvas({ onNew }: { onNew: () => void }) {
  return (
    <div className="empty-canvas" data-testid="empty-canvas">
      <img src="./logo.svg" alt="Kalemo" width={96} height={96} />
      <p>{translate('Create an album to start designing.')}</p>
      <div className="empty-actions">
        <button type="button" className="btn primary" data-testid="new-album" onClick={onNew}>
          {'＋ ' + translate('New album')}
        </button>
        <button type="button" className="btn" onClick={() => openFromHome()}>
          {translate('Open album')}
        </button>
        <button
          type="button"
          className="btn"
          data-testid="new-from-template"
          onClick={() => void newFromAlbumTemplate().catch(() => false)}
        >
          {translate('From a template')}
        </button>
      </div>
      <HomeRecents onOpen={openFromHome} />
    </div>
  );
}

// The open album's workspace, with the view tools under it.
function CanvasArea() {
  const tool = useAlbum((s) => s.tool);
  useActionKeys();
  const tools: { id: typeof tool; glyph: string; title: string; action: ActionId }[] = [
    { id: 'select', glyph: '➤', title: 'Select ({key})', action: 'toolSelect' },
    { id: 'hand', glyph: '☚', title: 'Hand — drag to pan the view ({key})', action: 'toolHand' },
  ];
  return (
    <div className="canvas-area">
      <SpreadWorkspace />
      <div className="canvas-tools">
        {tools.map((t) => (
          <Fragment key={t.id}>
            <button
              type="button"
              className={tool === t.id ? 'active' : ''}
              title={translate(t.title, { key: keyHint(t.action) })}
              onClick={() => runAction(t.action) || useAlbum.getState().setTool(t.id)}
            >
              {t.glyph}
            </button>
            {t.id === 'select' && (
              <>
                <button
                  type="button"
                  data-testid="tool-add-frame"
                  title={translate('Add a photo frame (N) — keeps the current design')}
                  onClick={() => runAction('addPhotoFrame')}
                >
                  ＋
                </button>
                <ShapeToolButton />
              </>
            )}
          </Fragment>
        ))}
        <LoupeToolButton />
      </div>
    </div>
  );
}

function SettingsDialog({ onClose }: { onClose: () => void }) {
  const [tab, setTab] = useState<'libs' | 'keys' | 'album'>('libs');
  // Escape closes it, unless a control inside takes the key (the shortcut
  // editor uses Escape to stop capturing and stops it there).
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      e.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  const labels = {
    libs: translate('Software resources – My resources'),
    keys: translate('Keyboard shortcuts'),
    album: translate('Cache'),
  };
  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal settings" role="dialog" aria-modal="true" aria-label={translate('Settings')}>
        <header className="modal-head">
          <h2>{translate('Settings · Resource libraries')}</h2>
          <button
            type="button"
            className="icon-btn close"
            title={translate('Close')}
            aria-label={translate('Close')}
            onClick={onClose}
          >
            ✕
          </button>
        </header>
        <div className="settings-tabs" role="tablist">
          {(['libs', 'keys', 'album'] as const).map((id) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              className={tab === id ? 'settings-tab active' : 'settings-tab'}
              onClick={() => setTab(id)}
            >
              {labels[id]}
            </button>
          ))}
        </div>
        <div className="modal-body">
          {/* Kept while another tab shows, so a running job's message and progress stay. */}
          <div hidden={tab !== 'libs'}>
            <ResourceSettings ops={settingsResourceOps} onClose={onClose} />
          </div>
          {tab === 'keys' && (
            <>
              <InterfaceSettings />
              <ShortcutEditor />
            </>
          )}
          {tab === 'album' && <CacheSettings />}
        </div>
        <footer className="modal-foot">
          <button type="button" className="btn primary" onClick={onClose}>
            {translate('Done')}
          </button>
        </footer>
      </div>
    </div>
  );
}

function Toasts() {
  const progress = useAlbum((s) => s.importProgress);
  if (!progress) return null;
  const pct = Math.round((progress.done / Math.max(1, progress.total)) * 100);
  return (
    <div className="toast" style={{ bottom: noticeBottom(false, false, false) }} data-testid="import-toast">
      <span className="spinner" />
      <span>
        {(progress.phase === 'stage' ? translate('Staging photos…') : translate('Importing photos…')) +
          ' ' +
          `${progress.done}/${progress.total}`}
      </span>
      <div className="bar">
        <div style={{ width: `${pct}%` }} />
      </div>
      <button
        type="button"
        className="btn small"
        title={translate('Stop importing — photos already added stay in the tray')}
        onClick={() => {
          void cancelImport();
          useAlbum.getState().setImportProgress(null);
          useAlbum.getState().setImporting(false);
        }}
      >
        {translate('Cancel')}
      </button>
    </div>
  );
}
