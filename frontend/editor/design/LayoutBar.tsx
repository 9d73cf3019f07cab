// Over the stage: in the layout mode the bar to leave it, the spread's name
// and number, the cover's page count and saving to Mine; otherwise a chip
// with the spread's name and number.
import { spreadLabel } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { translate } from '../../shared/translate';
import { SAVE_TO_MINE_EVENT } from '../../shared/events';

export function LayoutBar({ top }: { top: number }) {
  const spreads = useAlbum((s) => s.spreads);
  const index = useAlbum((s) => s.currentIndex);
  const layoutMode = useAlbum((s) => s.spreadSelected);
  const spread = spreads[index];
  if (!spread) return null;
  const count = spreads.filter((s) => !s.isCover).length;
  const label = `${spreadLabel(spreads, index)} / ${count}`;
  const style = { top: Math.max(6, top) };
  if (!layoutMode)
    return (
      <div className="spread-chip" style={style}>
        {label}
      </div>
    );
  const pages = spread.pages ?? 2;
  const store = useAlbum.getState;
  return (
    <>
      <div className="layout-bar lb-left" style={style}>
        <button
          type="button"
          className="btn"
          title={translate('Back to normal mode (Esc)')}
          onClick={() => store().clearSelection()}
        >
          ←
        </button>
        <span className="lb-title">{label}</span>
        {spread.isCover && (
          <>
            <button
              type="button"
              className={`btn${pages === 1 ? ' primary' : ''}`}
              title={translate('Front cover — 1 page')}
              onClick={() => store().setCoverPages(1)}
            >
              {translate('1 page')}
            </button>
            <button
              type="button"
              className={`btn${pages === 2 ? ' primary' : ''}`}
              title={translate('Wrap cover — spans 2 pages (front + back)')}
              onClick={() => store().setCoverPages(2)}
            >
              {translate('2 pages')}
            </button>
          </>
        )}
      </div>
      <div className="layout-bar lb-right" style={style}>
        <button
          type="button"
          className="btn"
          title={translate('Save to Mine: this page as a layout, or the selected layers as a typo / element')}
          onClick={() => window.dispatchEvent(new Event(SAVE_TO_MINE_EVENT))}
        >
          {'⭳ ' + translate('Save')}
        </button>
      </div>
    </>
  );
}
