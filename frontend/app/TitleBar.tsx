import { useEffect, useState, type MouseEvent } from 'react';
import { useProject, type SaveState } from '../album/project';
import { getCurrentWindow } from '../host';
import { AppMenu, type MenuHandler } from './AppMenu';
import { translate } from '../shared/translate';

const SAVE_STATE_TEXT: Record<SaveState, string> = {
  saved: 'Saved',
  dirty: 'Unsaved changes',
  saving: 'Saving…',
  error: 'Not saved — the last save failed',
};

// How the open project's last save went, beside its name.
function SaveIndicator() {
  const { path, name, saveState } = useProject();
  if (!path) return null;
  return (
    <span
      className={`save-state save-${saveState}`}
      title={translate(SAVE_STATE_TEXT[saveState])}
      data-testid="save-state"
      data-state={saveState}
    >
      <span className="save-name">{name}</span>
      <span className="save-dot" aria-hidden="true" />
    </span>
  );
}

// A press on a drag region moves the window; a double press toggles maximise.
function dragRegionProps() {
  return {
    'data-drag-region': '',
    onMouseDown: (e: MouseEvent) => {
      if (e.button !== 0 || e.detail > 1) return;
      void getCurrentWindow()
        .startDragging()
        .catch(() => {});
    },
    onDoubleClick: () =>
      void getCurrentWindow()
        .toggleMaximize()
        .catch(() => {}),
  };
}

export function TitleBar({ onMenu }: { onMenu: MenuHandler; onZoom?: (id: string) => void }) {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let alive = true;
    const read = () =>
      getCurrentWindow()
        .isMaximized()
        .then((m) => alive && setMaximized(m))
        .catch(() => {});
    read();
    window.addEventListener('resize', read);
    return () => {
      alive = false;
      window.removeEventListener('resize', read);
    };
  }, []);

  const win = getCurrentWindow();
  return (
    <div className="titlebar">
      <div className="titlebar-logo" {...dragRegionProps()}>
        <img src="./logo.svg" alt="Kalemo" width={18} height={18} draggable={false} />
      </div>
      <AppMenu onMenu={onMenu} />
      <div className="titlebar-drag" {...dragRegionProps()}>
        <SaveIndicator />
      </div>
      <button
        type="button"
        className="titlebar-btn"
        title={translate('Minimize')}
        onClick={() => void win.minimize().catch(() => {})}
      >
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <path d="M0 5h10" stroke="currentColor" />
        </svg>
      </button>
      <button
        type="button"
        className="titlebar-btn"
        title={translate(maximized ? 'Restore' : 'Maximize')}
        onClick={() => void win.toggleMaximize().catch(() => {})}
      >
        {maximized ? (
          <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" data-icon="restore">
            <path d="M2.5 2.5V.5h7v7h-2M.5 2.5h7v7h-7z" fill="none" stroke="currentColor" />
          </svg>
        ) : (
          <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" data-icon="maximize">
            <path d="M.5.5h9v9h-9z" fill="none" stroke="currentColor" />
          </svg>
        )}
      </button>
      <button
        type="button"
        className="titlebar-btn titlebar-close"
        title={translate('Close')}
        onClick={() => void win.close().catch(() => {})}
      >
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <path d="M0 0l10 10M10 0L0 10" stroke="currentColor" />
        </svg>
      </button>
    </div>
  );
}
