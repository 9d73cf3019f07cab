import { useState } from 'react';
import { useMissingItems } from '../album/missingItems';
import { relinkMissingPhotos } from '../photos/relink';
import { errorText } from '../shared/errorText';
import { translate } from '../shared/translate';
import { rescanFonts } from './fontStartup';

const fileName = (path: string) =>
  path
    .replace(/[\\/]+$/, '')
    .split(/[\\/]/)
    .pop() ?? path;

// The first few names, "…" when there are more.
function shortList(names: readonly string[], shown: number): string {
  return names.slice(0, shown).join(', ') + (names.length > shown ? '…' : '');
}

// Above the editor: what the open album lacks, with the way to get it back.
export function HealthBanner() {
  const photos = useMissingItems((s) => s.missingPhotos);
  const fonts = useMissingItems((s) => s.missingFonts);
  const relinking = useMissingItems((s) => s.relinking);
  // Hidden for the lists it showed: a change to what is missing shows it anew.
  const [hiddenFor, setHiddenFor] = useState<readonly [string[], string[]] | null>(null);
  const [checking, setChecking] = useState(false);
  const hidden = hiddenFor !== null && hiddenFor[0] === photos && hiddenFor[1] === fonts;
  if ((photos.length === 0 && fonts.length === 0) || hidden) return null;

  const photoNames = photos.map(fileName);
  return (
    <div className="health-banner" role="status">
      {photos.length > 0 && (
        <div className="hb-row">
          <span className="hb-ico">⚠</span>
          <span className="hb-text">
            {translate('{n} photos are missing (moved, renamed or deleted) — their frames are empty.', {
              n: photos.length,
            })}{' '}
            <span className="hb-list" title={photoNames.join('\n')}>
              {shortList(photoNames, 3)}
            </span>
          </span>
          <button
            type="button"
            className="hb-btn primary"
            disabled={relinking}
            onClick={() => void relinkMissingPhotos().catch((error: unknown) => alert(errorText(error)))}
          >
            {relinking ? translate('Relinking…') : translate('Find the photos…')}
          </button>
        </div>
      )}
      {fonts.length > 0 && (
        <div className="hb-row">
          <span className="hb-ico">⚠</span>
          <span className="hb-text">
            {translate("{n} fonts this album uses aren't installed — that text falls back to another font.", {
              n: fonts.length,
            })}{' '}
            <span className="hb-list" title={fonts.join('\n')}>
              {shortList(fonts, 4)}
            </span>
          </span>
          <button
            type="button"
            className="hb-btn"
            disabled={checking}
            onClick={() => {
              setChecking(true);
              void rescanFonts()
                .catch(() => undefined)
                .finally(() => setChecking(false));
            }}
          >
            {checking ? translate('Checking…') : translate('I installed them — recheck')}
          </button>
        </div>
      )}
      <button type="button" className="hb-x" title={translate('Hide')} onClick={() => setHiddenFor([photos, fonts])}>
        ✕
      </button>
    </div>
  );
}
