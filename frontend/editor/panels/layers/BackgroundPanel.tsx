// The background block of the current spread: opacity, noise and the way
// back to the album's background colour.
import { resolveSpreadBg } from '../../../album/spreads';
import { useAlbum } from '../../../album/store';
import { translate } from '../../../shared/translate';

function PercentRange({ label, value, onChange }: { label: string; value: number; onChange(v: number): void }) {
  const percent = Math.round(value * 100);
  return (
    <label className="lbar-range">
      <span>{label}</span>
      <input
        type="range"
        min={0}
        max={100}
        step={1}
        value={percent}
        onChange={(e) => onChange(Number(e.target.value) / 100)}
      />
      <span className="lbar-num">{percent}</span>
    </label>
  );
}

export function BackgroundPanel() {
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const bgColor = useAlbum((s) => s.bgColor);
  if (!spread) return null;
  const bg = resolveSpreadBg(spread, bgColor);
  const own = !!spread.bg;
  const set = useAlbum.getState().setSpreadBg;
  return (
    <div className="layers-bg-panel" data-testid="background-panel">
      <h4>{translate('Background')}</h4>
      <p className="lbar-hint">
        {translate('Double-click on the page to set the background color — left/right side, or the middle for both.')}
      </p>
      <PercentRange label={translate('Opacity')} value={bg.opacity} onChange={(v) => set({ opacity: v })} />
      <PercentRange label={translate('Noise')} value={bg.noise} onChange={(v) => set({ noise: v })} />
      <button
        type="button"
        className="btn small"
        disabled={!own}
        title={translate('Back to the album background color')}
        onClick={() => useAlbum.getState().resetSpreadBg()}
      >
        {translate('Reset to album background')}
      </button>
      {!own && (
        <p className="lbar-hint">{translate('Using the album background. Edit above to override this spread.')}</p>
      )}
    </div>
  );
}
