// The album-size list: the print sizes, the one-page social sizes, and an entry
// for a size of one's own. The new-album wizard and the size settings both show it.
import { ALBUM_SIZES, SOCIAL_SIZES } from '../../../templates/sizes';
import { translate } from '../../../shared/translate';

const CUSTOM = '__custom';

export interface AlbumSizeSelectProps {
  size: string;
  // The custom entry is the one shown (the size is not listed, or its fields are open).
  custom: boolean;
  // The custom entry's words: each place says what picking it leads to.
  customLabel: string;
  className: string;
  testId: string;
  onPick(id: string): void;
  onCustom(): void;
}

export function AlbumSizeSelect({
  size,
  custom,
  customLabel,
  className,
  testId,
  onPick,
  onCustom,
}: AlbumSizeSelectProps) {
  return (
    <select
      className={className}
      data-testid={testId}
      value={custom ? CUSTOM : size}
      onChange={(e) => {
        const id = e.currentTarget.value;
        if (id === CUSTOM) onCustom();
        else onPick(id);
      }}
    >
      <optgroup label={translate('Print album')}>
        {ALBUM_SIZES.map((s) => (
          <option key={s.id} value={s.id}>
            {s.label}
          </option>
        ))}
      </optgroup>
      <optgroup label={translate('Social media (1 page)')}>
        {SOCIAL_SIZES.map((s) => (
          <option key={s.id} value={s.id}>
            {`${s.label} — ${s.note}`}
          </option>
        ))}
      </optgroup>
      <option value={CUSTOM}>{customLabel}</option>
    </select>
  );
}
