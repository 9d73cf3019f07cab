import { useEffect, useState } from 'react';
import { fileMtimeMs } from '../shared/commands';
import { translate } from '../shared/translate';
import { loadRecents, recentDisplayName, removeRecent, type RecentEntry } from '../album/recents';

const HOME_RECENTS_SHOWN = 6;

// The home screen's recent albums; entries whose file is gone are marked and can be cleaned up.
export function HomeRecents({ onOpen }: { onOpen: (path: string) => void }) {
  const [list, setList] = useState<RecentEntry[]>(loadRecents);
  const [missing, setMissing] = useState<ReadonlySet<string>>(new Set());

  useEffect(() => {
    let alive = true;
    void Promise.all(
      list.map((entry) =>
        fileMtimeMs(entry.path).then(
          () => null,
          () => entry.path,
        ),
      ),
    ).then((gone) => {
      if (alive) setMissing(new Set(gone.filter((p): p is string => p !== null)));
    });
    return () => {
      alive = false;
    };
  }, [list]);

  if (list.length === 0) return null;
  const reload = () => setList(loadRecents());
  const cleanUp = () => {
    for (const path of missing) removeRecent(path);
    reload();
  };
  return (
    <div className="empty-recents" data-testid="home-recents">
      <div className="empty-recents-title">{translate('Recent')}</div>
      {missing.size > 0 && (
        <button type="button" className="empty-recents-clean" onClick={cleanUp}>
          {translate('⚠ {n} albums missing · Clean up', { n: missing.size })}
        </button>
      )}
      {list.slice(0, HOME_RECENTS_SHOWN).map((entry) => {
        const gone = missing.has(entry.path);
        return (
          <button
            key={entry.path}
            type="button"
            className={`empty-recent${gone ? ' missing' : ''}`}
            title={gone ? translate('File no longer on disk — click to remove from the list') : entry.path}
            onClick={() => {
              if (!gone) return onOpen(entry.path);
              removeRecent(entry.path);
              reload();
            }}
          >
            <span className="er-name">
              {gone && <span className="er-warn">⚠ </span>}
              {recentDisplayName(entry)}
            </span>
            <span className="er-size">{gone ? translate('Not found') : entry.size}</span>
            <span className="er-path">{entry.path}</span>
          </button>
        );
      })}
    </div>
  );
}
