import { useProject } from '../album/project';
import { translate } from '../shared/translate';
import { activateTab, closeTab, tabTitle } from './albumTabs';
import { useAlbumTabs } from './tabStore';
import { NEW_PROJECT_EVENT } from '../shared/events';

// The open albums, one tab each, along the bottom of the window.
export function AlbumTabBar() {
  const tabs = useAlbumTabs((s) => s.tabs);
  const activeId = useAlbumTabs((s) => s.activeId);
  const dirty = useProject((s) => s.saveState === 'dirty' || s.saveState === 'error');
  if (tabs.length === 0) return null;
  return (
    <div className="ptabs" role="tablist">
      {tabs.map((tab) => {
        const active = tab.id === activeId;
        return (
          <div
            key={tab.id}
            role="tab"
            aria-selected={active}
            className={active ? 'ptab active' : 'ptab'}
            title={tab.path}
            onClick={() => {
              if (!active) void activateTab(tab.id);
            }}
          >
            <span className="ptab-dot" />
            <span className="ptab-name">
              {tabTitle(tab)}
              {(active && dirty) || (!active && tab.unsaved) ? ' •' : ''}
            </span>
            {tab.size && <span className="ptab-size">{tab.size}</span>}
            <button
              type="button"
              className="ptab-x"
              title={translate('Close tab')}
              onClick={(e) => {
                e.stopPropagation();
                void closeTab(tab.id);
              }}
            >
              ✕
            </button>
          </div>
        );
      })}
      <button
        type="button"
        className="ptab-add"
        title={translate('Create a new project')}
        onClick={() => window.dispatchEvent(new CustomEvent(NEW_PROJECT_EVENT))}
      >
        +
      </button>
    </div>
  );
}
