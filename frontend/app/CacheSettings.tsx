import { useEffect, useState } from 'react';
import { translate } from '../shared/translate';
import { cacheInfo, clearAllCaches, formatCacheSize } from './caches';

// The settings dialog's cache tab: what the caches hold, and clearing them.
export function CacheSettings() {
  const [size, setSize] = useState<number | null>(null);
  const [freed, setFreed] = useState<string | null>(null);
  const [cleaning, setCleaning] = useState(false);
  useEffect(() => {
    let live = true;
    void cacheInfo().then((info) => live && setSize(info.bytes));
    return () => {
      live = false;
    };
  }, []);
  const clean = async () => {
    setCleaning(true);
    try {
      const result = await clearAllCaches();
      setFreed(translate('Freed {size}.', { size: formatCacheSize(result.bytes) }));
      // Measured again in the background; the freed line stays while the dialog is open.
      void cacheInfo().then((info) => setSize(info.bytes));
    } catch (error) {
      setFreed(error instanceof Error ? error.message : String(error));
    } finally {
      setCleaning(false);
    }
  };
  const figure =
    freed ??
    (size === null
      ? translate('Measuring…')
      : translate('{size} of cached previews and images', { size: formatCacheSize(size) }));
  return (
    <section className="settings-section" data-testid="cache-settings">
      <h3>{translate('Cache')}</h3>
      <div className="settings-figure" data-testid="cache-figure">
        {figure}
      </div>
      <button type="button" className="btn" disabled={cleaning} onClick={() => void clean()}>
        {cleaning ? translate('Cleaning…') : translate('Clean up')}
      </button>
      <p className="hint">
        {translate(
          'Use it when the app feels slow or the disk fills up. Projects, photos, libraries and settings are not touched; previews rebuild by themselves.',
        )}
      </p>
    </section>
  );
}
