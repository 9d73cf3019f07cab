import { useEffect, useRef, useState } from 'react';
import { loadRecents, recentDisplayName, removeRecent, type RecentEntry } from '../album/recents';
import { bindingOf, type ActionId } from '../shared/actions/registry';
import { formatCombo, useActionKeys } from '../shared/actions/keymap';
import { translate } from '../shared/translate';

export type MenuHandler = (id: string) => void;

interface Item {
  label: string;
  id: string;
  // The action whose keys the item shows.
  action?: ActionId;
}

const FILE_ITEMS: (Item | 'recent' | 'sep')[] = [
  { label: 'New Project…', id: 'file_new', action: 'newAlbum' },
  { label: 'Open Project…', id: 'file_open', action: 'openAlbum' },
  'sep',
  'recent',
  'sep',
  { label: 'Save', id: 'file_save', action: 'save' },
  { label: 'Save as Copy…', id: 'file_save_as', action: 'saveAs' },
  'sep',
  { label: 'Package project (gather photos)…', id: 'file_package' },
];

const RECENT_MENU_LIMIT = 12;

// The in-page application menu; it only produces menu ids.
export function AppMenu({ onMenu }: { onMenu: MenuHandler }) {
  const [open, setOpen] = useState<'file' | null>(null);
  const [recentOpen, setRecentOpen] = useState(false);
  const [recents, setRecents] = useState<RecentEntry[]>([]);
  const root = useRef<HTMLDivElement>(null);
  useActionKeys();

  useEffect(() => {
    if (!open) return;
    const onClick = (e: MouseEvent) => {
      if (root.current?.contains(e.target as Node)) return;
      setOpen(null);
      setRecentOpen(false);
    };
    window.addEventListener('mousedown', onClick);
    return () => window.removeEventListener('mousedown', onClick);
  }, [open]);

  const choose = (id: string) => {
    setOpen(null);
    setRecentOpen(false);
    onMenu(id);
  };
  const toggleFile = () => {
    setRecentOpen(false);
    setOpen((o) => (o ? null : 'file'));
  };
  const showRecents = () => {
    setRecents(loadRecents().slice(0, RECENT_MENU_LIMIT));
    setRecentOpen(true);
  };

  return (
    <div className="cmenu" ref={root}>
      <button type="button" className="cmenu-top" title={translate('Back to home')} onClick={() => choose('app_home')}>
        {translate('Home')}
      </button>
      <div className="cmenu-anchor">
        <button type="button" className={`cmenu-top${open === 'file' ? ' on' : ''}`} onClick={toggleFile}>
          {translate('File')}
        </button>
        {open === 'file' && (
          <div className="cmenu-drop" role="menu">
            {FILE_ITEMS.map((item, i) => {
              if (item === 'sep') return <div key={i} className="cmenu-sep" />;
              if (item === 'recent')
                return (
                  <div key={i} className="cmenu-item cmenu-sub" role="menuitem" onMouseEnter={showRecents}>
                    <span>{translate('Open Recent')}</span>
                    <span className="cmenu-keys">›</span>
                    {recentOpen && (
                      <div className="cmenu-subdrop" role="menu">
                        {recents.length === 0 && <div className="cmenu-empty">{translate('(Empty)')}</div>}
                        {recents.map((entry) => (
                          <div
                            key={entry.path}
                            className="cmenu-item cmenu-recent"
                            role="menuitem"
                            title={entry.path}
                            onClick={() => choose(`recent:${entry.path}`)}
                          >
                            <span className="cmenu-recent-name">{recentDisplayName(entry)}</span>
                            <button
                              type="button"
                              className="cmenu-recent-x"
                              title={translate('Remove from list')}
                              onClick={(e) => {
                                e.stopPropagation();
                                removeRecent(entry.path);
                                setRecents(loadRecents().slice(0, RECENT_MENU_LIMIT));
                              }}
                            >
                              ✕
                            </button>
                          </div>
                        ))}
                      </div>
                    )}
                  </div>
                );
              return (
                <div
                  key={item.id}
                  className="cmenu-item"
                  role="menuitem"
                  onMouseEnter={() => setRecentOpen(false)}
                  onClick={() => choose(item.id)}
                >
                  <span>{translate(item.label)}</span>
                  {item.action && bindingOf(item.action) && (
                    <span className="cmenu-keys">{formatCombo(bindingOf(item.action))}</span>
                  )}
                </div>
              );
            })}
          </div>
        )}
      </div>
    </div>
  );
}
