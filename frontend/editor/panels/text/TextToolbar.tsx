// The controls of one text: wording, character, warp and paragraph. It knows
// nothing of where the text is kept: changes go to its callbacks, and font,
// colour, bold and italic go to the selected characters while some are selected.
import { useEffect, type ReactNode } from 'react';
import type { TextWarp } from '../../../album/model';
import type { RunStyle } from '../../../album/textRuns';
import { stylesOfFamily, familyOfFont } from '../../../library/fonts';
import { useFonts } from '../../../shared/fontStore';
import { translate } from '../../../shared/translate';
import { ColorButton } from '../color/ColorPicker';
import { FontPicker } from './FontPicker';
import { NumberField, SliderRow } from '../controls/panelControls';
import { PanelIcon } from '../../../shared/PanelIcon';
import { rangeQuote, splitForRange, styledRange, warpForBend } from '../../rules/textRange';
import { useTextSelection } from '../../text/textHelpers';
import './textControls.css';

export interface TextValues {
  content: string;
  font: string;
  color: string;
  tracking: number;
  lineHeight: number;
  caps: boolean;
  bold: boolean;
  italic: boolean;
  vertical: boolean;
  opacity: number;
  scaleX: number;
  scaleY: number;
  align: string;
  valign: string;
  bend: number;
}

export interface TextPatch {
  content?: string;
  font?: string;
  color?: string;
  tracking?: number;
  lineHeight?: number;
  caps?: 'all' | 'none';
  bold?: boolean;
  italic?: boolean;
  vertical?: boolean;
  opacity?: number;
  scaleX?: number;
  scaleY?: number;
  align?: string;
  valign?: string;
  warp?: TextWarp | null;
}

export interface TextToolbarProps {
  title: string;
  values: TextValues;
  sizeControl: ReactNode;
  pageAlign?: ReactNode;
  onChange(patch: TextPatch): void;
  onReset?: () => void;
  onDelete(): void;
  selKey?: string;
  onRangeStyle?: (start: number, end: number, style: RunStyle) => void;
}

const PARAGRAPH = [
  { align: 'left', title: 'Align left' },
  { align: 'center', title: 'Align center' },
  { align: 'right', title: 'Align right' },
  { align: 'justify', title: 'Justify' },
] as const;
const VERTICAL = [
  { valign: 'top', glyph: '⤒', title: 'Align top' },
  { valign: 'middle', glyph: '↕', title: 'Align middle' },
  { valign: 'bottom', glyph: '⤓', title: 'Align bottom' },
] as const;

export function TextToolbar(props: TextToolbarProps) {
  const { values: v, selKey, onRangeStyle } = props;
  const sel = useTextSelection();
  const index = useFonts((s) => s.index);
  const range = onRangeStyle ? styledRange(sel, selKey, v.content) : null;

  // A selection kept for another text does not style this one.
  useEffect(() => {
    const s = useTextSelection.getState();
    if (s.key && s.key !== selKey) s.clear();
  }, [selKey]);

  const change = (patch: TextPatch) => {
    if (!range || !onRangeStyle) return props.onChange(patch);
    const { range: style, rest } = splitForRange(patch as Record<string, unknown>);
    if (style) onRangeStyle(range.start, range.end, style);
    if (Object.keys(rest).length) props.onChange(rest as TextPatch);
  };

  const styles = stylesOfFamily(familyOfFont(v.font, index), index);
  const known = styles.some((s) => s.name === v.font);

  return (
    <div className="tt">
      <div className="ch-head">{props.title}</div>
      <div className="ps-label">{translate('Content')}</div>
      <textarea
        className="field tt-content"
        rows={2}
        value={v.content}
        data-testid="text-content"
        onChange={(e) => change({ content: e.currentTarget.value })}
        onSelect={(e) => {
          if (!selKey) return;
          const t = e.currentTarget;
          useTextSelection.getState().set(selKey, t.selectionStart, t.selectionEnd);
        }}
      />
      {range ? (
        <div className="hint tt-range">
          {translate('Styling only')} “{rangeQuote(v.content, range.start, range.end)}”
          <button
            type="button"
            className="ps-reset"
            title={translate('Style the whole text again')}
            onClick={() => sel.clear()}
          >
            ×
          </button>
        </div>
      ) : (
        onRangeStyle &&
        selKey && (
          <div className="hint">
            {translate("Tip: select part of the text to change only that part's font or colour.")}
          </div>
        )
      )}

      <div className="ps-label">{translate('Character')}</div>
      <FontPicker value={v.font} onPick={(font) => change({ font })} />
      <select
        className="field tt-style"
        value={known ? v.font : styles.length ? '' : 'Regular'}
        disabled={styles.length === 0}
        title={
          styles.length === 0
            ? translate("This font isn't installed, so its styles can't be listed.")
            : translate('Font style')
        }
        onChange={(e) => e.currentTarget.value && change({ font: e.currentTarget.value })}
      >
        {styles.length === 0 ? (
          <option value="Regular">{translate('Regular')}</option>
        ) : (
          <>
            {!known && <option value="">{translate('(other)')}</option>}
            {styles.map((s) => (
              <option key={s.name} value={s.name}>
                {s.label}
              </option>
            ))}
          </>
        )}
      </select>
      <div className="tt-grid">
        <div className="tt-wide">{props.sizeControl}</div>
        <NumberField
          icon="↕A"
          title={translate('Leading — line spacing, as a multiple of the font size')}
          value={v.lineHeight}
          min={0.6}
          max={4}
          step={0.02}
          onChange={(lineHeight) => change({ lineHeight })}
        />
        <NumberField
          icon="VA"
          title={translate('Tracking — letter spacing (Photoshop units, /1000)')}
          value={Math.round(v.tracking * 1000)}
          min={-200}
          max={2000}
          step={5}
          onChange={(n) => change({ tracking: n / 1000 })}
        />
        <NumberField
          icon="⇕T"
          title={translate('Vertical scale')}
          value={v.scaleY * 100}
          min={10}
          max={400}
          suffix="%"
          onChange={(n) => change({ scaleY: n / 100 })}
        />
        <NumberField
          icon="⇔T"
          title={translate('Horizontal scale')}
          value={v.scaleX * 100}
          min={10}
          max={400}
          suffix="%"
          onChange={(n) => change({ scaleX: n / 100 })}
        />
        <NumberField
          icon="◑"
          title={translate('Text opacity')}
          value={v.opacity * 100}
          min={0}
          max={100}
          suffix="%"
          onChange={(n) => change({ opacity: n / 100 })}
        />
      </div>
      <div className="ps-btns">
        <Toggle on={v.bold} title="Bold" testId="text-bold" onClick={() => change({ bold: !v.bold })}>
          <b>B</b>
        </Toggle>
        <Toggle on={v.italic} title="Italic" onClick={() => change({ italic: !v.italic })}>
          <i>I</i>
        </Toggle>
        <Toggle on={v.caps} title="All caps (TT)" onClick={() => change({ caps: v.caps ? 'none' : 'all' })}>
          TT
        </Toggle>
        <Toggle
          on={v.vertical}
          title="Vertical text — one character per line"
          onClick={() => change({ vertical: !v.vertical })}
        >
          ⇕
        </Toggle>
        <ColorButton
          className="swatch tt-color"
          value={v.color}
          title={translate('Text color')}
          onChange={(color) => change({ color })}
        />
        <span className="hint">{translate('Color')}</span>
      </div>

      <div className="ps-label">{translate('Warp (Arc)')}</div>
      <div className="tt-warp" title={translate('Bend — curve the text along an arc, like Photoshop Warp Text › Arc')}>
        <span className="nf-icon">⌒</span>
        <SliderRow
          label=""
          min={-100}
          max={100}
          value={v.bend}
          home={0}
          shown=""
          onChange={(n) => change({ warp: warpForBend(n) })}
        />
        <NumberField
          title={translate('Bend %')}
          value={v.bend}
          min={-100}
          max={100}
          suffix="%"
          onChange={(n) => change({ warp: warpForBend(n) })}
        />
      </div>

      <div className="ps-label">{translate('Paragraph')}</div>
      <div className="ps-btns">
        {PARAGRAPH.map((p) => (
          <Toggle key={p.align} on={v.align === p.align} title={p.title} onClick={() => change({ align: p.align })}>
            <PanelIcon name={`align-${p.align}`} />
          </Toggle>
        ))}
        <span className="ps-sep" />
        {VERTICAL.map((p) => (
          <Toggle
            key={p.valign}
            on={v.valign === p.valign}
            title={p.title}
            onClick={() => change({ valign: p.valign })}
          >
            {p.glyph}
          </Toggle>
        ))}
      </div>

      {props.pageAlign}
      {props.onReset && (
        <button type="button" className="btn small ps-wide" onClick={props.onReset}>
          {'↺ ' + translate('Restore original text')}
        </button>
      )}
      <button type="button" className="btn small ps-wide danger" onClick={props.onDelete}>
        <PanelIcon name="trash" /> {translate('Delete this text')}
      </button>
    </div>
  );
}

function Toggle(props: { on: boolean; title: string; testId?: string; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={`ps-btn${props.on ? ' active' : ''}`}
      title={translate(props.title)}
      aria-pressed={props.on}
      data-testid={props.testId}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}
