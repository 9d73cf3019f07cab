// The right-hand panel's properties of the selection: one section for a
// group, a typo, an element or shape, a text, a photo frame, or, with nothing
// selected, the current spread's layout and the album. Every control writes
// through one album-store action; the panel keeps no album data of its own.
import type { ReactNode } from 'react';
import { isContentLocked } from '../../../album/locks';
import {
  DEFAULT_LINE_HEIGHT,
  DEFAULT_TEXT_COLOR,
  type LayerLock,
  type Spread,
  type TextEdit,
} from '../../../album/model';
import { spreadLabel, tplGeomOf } from '../../../album/spreads';
import { useAlbum } from '../../../album/store';
import { typoById } from '../../../album/typoLookup';
import { parseSizeCm } from '../../../templates';
import { translate } from '../../../shared/translate';
import { AlbumSummary, FrameAlignBlock, PageAlignBlock, PhotoGapRow, ShapeStyleBlock } from './AlbumWidgets';
import { frameFromCellCm } from '../../../render/framePrint';
import { rectToStore, useFrameInfo } from './frameInfo';
import { FontPicker } from '../text/FontPicker';
import { FontSizeControl } from '../text/FontSizeControl';
import { CollapsibleGroup, NumberField, ShapeButtons, SliderRow } from '../controls/panelControls';
import { BackgroundPanel } from '../layers/BackgroundPanel';
import { PanelIcon } from '../../../shared/PanelIcon';
import { PhotoProperties } from './PhotoProperties';
import { TextToolbar, type TextPatch, type TextValues } from '../text/TextToolbar';
import { ColorButton } from '../color/ColorPicker';
import './props.css';
import { BG_EDIT_EVENT } from '../../../shared/events';

export type PropsTab = 'photos' | 'layers' | 'layout';

const TABS: readonly { id: PropsTab; label: string }[] = [
  { id: 'photos', label: 'PHOTOS' },
  { id: 'layers', label: 'LAYERS' },
  { id: 'layout', label: 'LAYOUT' },
];

export function PropsTabBar(props: { active: PropsTab; onPick(id: PropsTab): void; disabled?: readonly PropsTab[] }) {
  return (
    <div className="props-tabs">
      {TABS.map((t) => (
        <button
          key={t.id}
          type="button"
          data-tab={t.id}
          className={`props-tab${props.active === t.id ? ' active' : ''}`}
          disabled={props.disabled?.includes(t.id)}
          onClick={() => !props.disabled?.includes(t.id) && props.onPick(t.id)}
        >
          <PanelIcon name={t.id} size={22} stroke={1.15} />
          <span>{translate(t.label)}</span>
        </button>
      ))}
    </div>
  );
}

// The layer key of a single selection; none for nothing or a multi-selection.
function singleKey(s: ReturnType<typeof useAlbum.getState>): string | null {
  if (s.multiSel.length > 0) return null;
  if (s.selectedTypo) return 'y' + s.selectedTypo;
  if (s.selectedElement) return 'e' + s.selectedElement;
  if (s.selectedText) return s.selectedText.kind === 'tpl' ? 't' + s.selectedText.index : 'a' + s.selectedText.id;
  if (s.selectedSlot !== null) return 's' + s.selectedSlot;
  return null;
}

function lockText(l: LayerLock): string {
  if (l.all) return translate('This layer is fully locked.');
  if (l.position && l.content) return translate("This layer's position and content are locked.");
  if (l.position) return translate("This layer's position is locked — it can't be moved or resized.");
  return translate("This layer's content is locked — photo, crop, colours and text can't change.");
}

export function LockNote() {
  const key = useAlbum(singleKey);
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const lock = key ? spread?.locks?.[key] : undefined;
  const locked = !!key && isContentLocked(spread, key);
  const unlock = () => {
    const store = useAlbum.getState();
    for (const flag of ['position', 'content', 'all'] as const) store.setLayerLock([key!], flag, false);
  };
  return (
    <div className="props">
      {lock && (
        <div className="lock-note">
          <span>
            <PanelIcon name="lock" size={14} /> {lockText(lock)}
          </span>
          <button type="button" className="btn small" onClick={unlock}>
            {translate('Unlock')}
          </button>
        </div>
      )}
      <fieldset className={locked ? 'props-locked' : 'props-open'} disabled={locked}>
        <PropertiesPanel />
      </fieldset>
    </div>
  );
}

// The page height in centimetres (0 without a size), for points of fonts and spacing.
const pageCmHOf = (size: string | null) => parseSizeCm(size)?.h ?? 0;
const toPt = (cm: number) => (cm / 2.54) * 72;

/** @internal Read by tests. */
export function PropertiesPanel() {
  const multi = useAlbum((s) => s.multiSel.length);
  const typoId = useAlbum((s) => s.selectedTypo);
  const elementId = useAlbum((s) => s.selectedElement);
  const text = useAlbum((s) => s.selectedText);
  const slot = useAlbum((s) => s.selectedSlot);
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const size = useAlbum((s) => s.size);
  if (!spread) return null;
  if (multi >= 2) return <GroupSection />;
  const typo = typoId ? spread.typos.find((t) => t.id === typoId) : undefined;
  if (typo) return <TypoSection id={typo.id} />;
  const element = elementId ? spread.elements?.find((e) => e.id === elementId) : undefined;
  if (element) return <ElementSection id={element.id} />;
  if (text?.kind === 'tpl' && tplGeomOf(spread, size)?.texts?.[text.index])
    return <TemplateTextSection index={text.index} />;
  if (text?.kind === 'added') {
    return spread.addedTexts.some((t) => t.id === text.id) ? <AddedTextSection id={text.id} /> : null;
  }
  if (slot !== null) return <FrameSection slot={slot} />;
  return <LayoutSection />;
}

function GroupSection() {
  const keys = useAlbum((s) => s.multiSel);
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const size = useAlbum((s) => s.size);
  const store = useAlbum.getState();
  const count = (k: string) => keys.filter((key) => key.startsWith(k)).length;
  const photos = count('s');
  const texts = count('t') + count('a');
  const typos = count('y');
  const template = spread ? tplGeomOf(spread, size) : undefined;
  const textKeys = keys.filter((k) => k.startsWith('t') || k.startsWith('a'));
  const styleOf = (key: string) => {
    if (!spread) return { font: '', color: DEFAULT_TEXT_COLOR };
    if (key.startsWith('t')) {
      const i = Number(key.slice(1));
      const edit = spread.textEdits[i];
      const tpl = template?.texts?.[i];
      return { font: edit?.font ?? tpl?.font ?? '', color: edit?.color ?? tpl?.color ?? DEFAULT_TEXT_COLOR };
    }
    const t = spread.addedTexts.find((a) => a.id === key.slice(1));
    return { font: t?.font ?? '', color: t?.color ?? DEFAULT_TEXT_COLOR };
  };
  const styles = textKeys.map(styleOf);
  const commonFont = styles.every((s) => s.font === styles[0]?.font) ? (styles[0]?.font ?? '') : '';
  const firstColor = /^#[0-9a-f]{6}$/i.test(styles[0]?.color ?? '') ? styles[0].color : DEFAULT_TEXT_COLOR;
  const withPhotos = keys.some((k) => k.startsWith('s') && !!spread?.imageIds[Number(k.slice(1))]);
  const counts = [
    photos > 0 && `${translate('Photos:')} ${photos}`,
    texts > 0 && `${translate('Texts:')} ${texts}`,
    typos > 0 && `${translate('Typos:')} ${typos}`,
  ].filter(Boolean);
  const ALIGN = [
    ['⇤', 'Left edge', 'left'],
    ['↔', 'Horizontal center', 'hcenter'],
    ['⇥', 'Right edge', 'right'],
    ['⤒', 'Top edge', 'top'],
    ['↕', 'Vertical center', 'vmiddle'],
    ['⤓', 'Bottom edge', 'bottom'],
  ] as const;
  return (
    <div className="props-section" data-section="group">
      <div className="props-title">{translate('Group · {n} layers', { n: keys.length })}</div>
      <div className="hint">{counts.join(' · ')}</div>
      <div className="hint">{translate('Drag the purple box to move the group · Shift-click to add/remove.')}</div>
      <div className="ps-label">{translate('Align (to page edges)')}</div>
      <div className="ps-btns">
        {ALIGN.map(([glyph, title, mode]) => (
          <button
            key={mode}
            type="button"
            className="ps-btn"
            title={translate(title)}
            onClick={() => store.alignGroup(mode)}
          >
            {glyph}
          </button>
        ))}
      </div>
      <div className="ps-label">{translate('Distribute evenly (needs ≥ 3 items)')}</div>
      <div className="ps-btns">
        <button
          type="button"
          className="btn small"
          disabled={keys.length < 3}
          title={translate('Equal HORIZONTAL spacing between items (keep the outermost)')}
          onClick={() => store.distributeGroup('h')}
        >
          {'⇹ ' + translate('Horizontal')}
        </button>
        <button
          type="button"
          className="btn small"
          disabled={keys.length < 3}
          title={translate('Equal VERTICAL spacing between items (keep the outermost)')}
          onClick={() => store.distributeGroup('v')}
        >
          {'⇳ ' + translate('Vertical')}
        </button>
      </div>
      {textKeys.length > 0 && (
        <div className="group-texts">
          <div className="ch-head">{translate('Text · {n} layers', { n: textKeys.length })}</div>
          <FontPicker value={commonFont} onPick={(font) => store.styleTexts(textKeys, { font })} />
          <div className="ps-btns">
            <ColorButton
              value={firstColor}
              title={translate('Colour for every selected text')}
              onChange={(color) => store.styleTexts(textKeys, { color })}
            />
            <button
              type="button"
              className="btn small"
              title={translate('Smaller (every selected text)')}
              onClick={() => store.styleTexts(textKeys, { sizeMul: 1 / 1.1 })}
            >
              A−
            </button>
            <button
              type="button"
              className="btn small"
              title={translate('Larger (every selected text)')}
              onClick={() => store.styleTexts(textKeys, { sizeMul: 1.1 })}
            >
              A+
            </button>
          </div>
        </div>
      )}
      {withPhotos && (
        <div className="ps-btns">
          <button
            type="button"
            className="btn small"
            title={translate('Fill frames for the whole group')}
            onClick={() => store.adjustGroupPhotos({ fit: 'cover', zoom: 1, panX: 0, panY: 0 })}
          >
            {translate('Fill')}
          </button>
          <button
            type="button"
            className="btn small"
            title={translate('Fit the whole photo for the group')}
            onClick={() => store.adjustGroupPhotos({ fit: 'contain', zoom: 1, panX: 0, panY: 0 })}
          >
            {translate('Fit')}
          </button>
        </div>
      )}
      <button type="button" className="btn small ps-wide" onClick={() => store.clearSelection()}>
        {translate('Clear group (Esc)')}
      </button>
    </div>
  );
}

function TypoSection({ id }: { id: string }) {
  const typo = useAlbum((s) => s.spreads[s.currentIndex]?.typos.find((t) => t.id === id));
  if (!typo) return null;
  const store = useAlbum.getState();
  const loaded = typoById(typo.typoId) as
    (ReturnType<typeof typoById> & { text?: string; textPath?: string }) | undefined;
  const n = loaded?.texts?.length;
  const baked = !!(loaded?.text || loaded?.textPath);
  const pct = Math.round(typo.w * 100);
  const fontsHint = translate('Editing uses fonts installed on this machine — a missing font falls back to another.');
  return (
    <div className="props-section" data-section="typo">
      <div className="props-title">
        {translate('Typo')}
        {loaded ? ` · ${translate('{n} texts', { n: n ?? 0 })}` : ''}
      </div>
      <SliderRow
        label={translate('Size ({pct}%)', { pct })}
        min={0.05}
        max={1}
        step={0.01}
        value={typo.w}
        shown=""
        onChange={(w) => store.updateTypo(id, { w })}
      />
      {typo.part?.startsWith('t') ? (
        <>
          <div className="ps-label">{translate('Text')}</div>
          <button type="button" className="btn small ps-wide" onClick={() => store.typoPartToText(id)}>
            {translate('Edit text / font')}
          </button>
          <div className="hint">{fontsHint}</div>
        </>
      ) : (
        <>
          <div className="ps-label">{translate('Color')}</div>
          <div className="ps-btns">
            <button
              type="button"
              className={`btn small${typo.color ? '' : ' active'}`}
              onClick={() => store.updateTypo(id, { color: null })}
            >
              {translate('Original')}
            </button>
            <ColorButton value={typo.color ?? '#ffffff'} onChange={(color) => store.updateTypo(id, { color })} />
          </div>
          <div className="hint">
            {translate("“Original” = keep each text's color · pick a color = flood one color.")}
          </div>
          {baked && (
            <>
              <div className="ps-label">{translate('Text')}</div>
              {typo.editText ? (
                <>
                  <button
                    type="button"
                    className="btn small ps-wide"
                    onClick={() => store.updateTypo(id, { editText: false })}
                  >
                    {translate('Revert to original design')}
                  </button>
                  <div className="hint">{fontsHint}</div>
                </>
              ) : (
                <>
                  <button
                    type="button"
                    className="btn small ps-wide"
                    onClick={() => store.updateTypo(id, { editText: true })}
                  >
                    {translate('Edit text / font')}
                  </button>
                  <div className="hint">
                    {translate(
                      'Original design is kept exactly (font baked). Turn on to edit — needs the font installed.',
                    )}
                  </div>
                </>
              )}
            </>
          )}
        </>
      )}
      <PageAlignBlock />
      <button type="button" className="btn small ps-wide danger" onClick={() => store.removeTypo(id)}>
        {translate('Delete typo')}
      </button>
    </div>
  );
}

function ElementSection({ id }: { id: string }) {
  const element = useAlbum((s) => s.spreads[s.currentIndex]?.elements?.find((e) => e.id === id));
  const size = useAlbum((s) => s.size);
  if (!element) return null;
  const store = useAlbum.getState();
  const pct = Math.round(element.w * 100);
  const opacity = element.opacity ?? 1;
  return (
    <div className="props-section" data-section="element">
      <div className="props-title">{element.vector ? translate('Shape') : translate('Element')}</div>
      {element.vector && <ShapeStyleBlock pe={element} pageCmH={pageCmHOf(size)} />}
      <SliderRow
        label={translate('Size ({pct}%)', { pct })}
        min={0.03}
        max={1.5}
        step={0.01}
        value={element.w}
        shown=""
        onChange={(w) => store.updateElement(id, { w })}
      />
      <SliderRow
        label={translate('Opacity ({pct}%)', { pct: Math.round(opacity * 100) })}
        min={0.05}
        max={1}
        step={0.05}
        value={opacity}
        shown=""
        onChange={(v) => store.updateElement(id, { opacity: v })}
      />
      <PageAlignBlock />
      <button type="button" className="btn small ps-wide danger" onClick={() => store.removeElement(id)}>
        {translate('Delete element')}
      </button>
    </div>
  );
}

function TemplateTextSection({ index }: { index: number }) {
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const size = useAlbum((s) => s.size);
  if (!spread) return null;
  const text = tplGeomOf(spread, size)?.texts?.[index];
  if (!text) return null;
  const edit: TextEdit = spread.textEdits[index] ?? {};
  const store = useAlbum.getState();
  const values: TextValues = {
    content: edit.content ?? text.content ?? '',
    font: edit.font ?? text.font ?? '',
    color: edit.color ?? text.color ?? DEFAULT_TEXT_COLOR,
    tracking: edit.tracking ?? text.tracking ?? 0,
    lineHeight: edit.lineHeight ?? DEFAULT_LINE_HEIGHT,
    caps: 'caps' in edit ? edit.caps === 'all' : text.caps === 'all',
    bold: !!edit.bold,
    italic: !!edit.italic,
    vertical: !!edit.vertical,
    opacity: edit.opacity ?? 1,
    scaleX: edit.scaleX ?? 1,
    scaleY: edit.scaleY ?? 1,
    align: edit.align ?? text.align ?? 'center',
    valign: edit.valign ?? text.valign ?? 'top',
    bend: ('warp' in edit ? edit.warp?.bend : text.warp?.bend) ?? 0,
  };
  const basePt = text.fontSizeFrac ? text.fontSizeFrac * toPt(pageCmHOf(size)) : 0;
  return (
    <div className="props-section" data-section="text">
      <TextToolbar
        title={translate('Text (from layout)')}
        values={values}
        sizeControl={
          <FontSizeControl
            scale={edit.sizeScale ?? 1}
            basePt={basePt}
            onChange={(sizeScale) => store.editTplText(index, { sizeScale })}
          />
        }
        pageAlign={<PageAlignBlock />}
        onChange={(patch: TextPatch) => store.editTplText(index, patch)}
        onReset={Object.keys(edit).length > 0 ? () => store.resetTplText(index) : undefined}
        onDelete={() => store.deleteTplText(index)}
        selKey={'t' + index}
        onRangeStyle={(start, end, style) => store.styleTextRange('t' + index, start, end, style)}
      />
    </div>
  );
}

function AddedTextSection({ id }: { id: string }) {
  const text = useAlbum((s) => s.spreads[s.currentIndex]?.addedTexts.find((t) => t.id === id));
  const size = useAlbum((s) => s.size);
  if (!text) return null;
  const store = useAlbum.getState();
  const values: TextValues = {
    content: text.content,
    font: text.font,
    color: text.color || DEFAULT_TEXT_COLOR,
    tracking: text.tracking ?? 0,
    lineHeight: text.lineHeight || DEFAULT_LINE_HEIGHT,
    caps: text.caps === 'all',
    bold: !!text.bold,
    italic: !!text.italic,
    vertical: !!text.vertical,
    opacity: text.opacity ?? 1,
    scaleX: text.scaleX ?? 1,
    scaleY: text.scaleY ?? 1,
    align: text.align || 'center',
    valign: text.valign || 'top',
    bend: text.warp?.bend ?? 0,
  };
  return (
    <div className="props-section" data-section="text">
      <TextToolbar
        title={translate('Added text')}
        values={values}
        sizeControl={
          <FontSizeControl
            scale={text.sizeFrac / 0.05}
            basePt={0.05 * toPt(pageCmHOf(size))}
            onChange={(scale) => store.updateAddedText(id, { sizeFrac: scale * 0.05 })}
          />
        }
        pageAlign={<PageAlignBlock />}
        onChange={(patch: TextPatch) => store.updateAddedText(id, patch)}
        onDelete={() => store.removeAddedText(id)}
        selKey={'a' + id}
        onRangeStyle={(start, end, style) => store.styleTextRange('a' + id, start, end, style)}
      />
    </div>
  );
}

const FIELDS = [
  ['X', 'x'],
  ['Y', 'y'],
  ['W', 'w'],
  ['H', 'h'],
] as const;

function FrameSection({ slot }: { slot: number }) {
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const label = useAlbum((s) => spreadLabel(s.spreads, s.currentIndex));
  const layoutMode = useAlbum((s) => s.spreadSelected);
  const size = useAlbum((s) => s.size);
  const info = useFrameInfo(slot);
  if (!spread) return null;
  const hasPhoto = !!spread.imageIds[slot];
  const store = useAlbum.getState();
  const empty = <div className="hint">{translate('Empty frame — drag a photo from the tray below.')}</div>;
  if (!layoutMode) {
    return (
      <div className="props-section" data-section="frame">
        {hasPhoto ? (
          <PhotoProperties slot={slot} header />
        ) : (
          <>
            <div className="props-title">{translate('Frame')}</div>
            {empty}
            <div className="hint">
              {translate('The frame itself can be moved and resized right away — drag it, or use the handles.')}
            </div>
          </>
        )}
      </div>
    );
  }
  const cell = info?.cellCm;
  const g = info?.geometry;
  const setField = (field: 'x' | 'y' | 'w' | 'h', cm: number) => {
    if (!cell || !g) return;
    const inner = frameFromCellCm(g, { ...cell, [field]: cm });
    if (inner) store.setSlotRect(slot, rectToStore(spread, size, slot, inner));
  };
  const shape = spread.slotRects?.[slot]?.shape ?? 'rect';
  return (
    <div className="props-section" data-section="frame">
      <div className="props-title">{translate('Frame')}</div>
      {hasPhoto ? <PhotoProperties slot={slot} header={false} /> : empty}
      <CollapsibleGroup title={`${translate('Layout')} · ${label}`} id="frame-layout">
        <BackgroundPanel />
      </CollapsibleGroup>
      <CollapsibleGroup title={translate('Frame shape & position')} id="frame-shape" defaultOpen>
        <div className="ps-label">{translate('Frame shape')}</div>
        <ShapeButtons value={shape} onPick={(kind) => store.setSlotShape(slot, kind)} />
        <div className="ps-label">{translate('Frame (cm — position on the spread)')}</div>
        {cell && g?.cm ? (
          <div className="frame-cm">
            {FIELDS.map(([label, field]) => {
              const across = field === 'x' || field === 'w' ? g.cm!.w : g.cm!.h;
              const sized = field === 'w' || field === 'h';
              return (
                <NumberField
                  key={field}
                  label={label}
                  value={cell[field]}
                  decimals={1}
                  step={0.1}
                  strict
                  min={sized ? 0.1 : -across}
                  max={across}
                  testId={`frame-${field}`}
                  onChange={(cm) => setField(field, cm)}
                />
              );
            })}
          </div>
        ) : (
          <div className="hint">—</div>
        )}
        <FrameAlignBlock slot={slot} />
      </CollapsibleGroup>
    </div>
  );
}

// The spread's padding in points, shown beside its slider.
function paddingPt(spread: Spread, size: string | null) {
  return Math.round((spread.padding ?? 0) * toPt(pageCmHOf(size)));
}

function SpacingBlock({ spread }: { spread: Spread }) {
  const size = useAlbum((s) => s.size);
  const store = useAlbum.getState();
  return (
    <div className="spacing">
      <div className="ps-label">{translate('Spacing')}</div>
      <PhotoGapRow />
      <SliderRow
        label={translate('Edge pad')}
        min={0}
        max={0.08}
        step={0.002}
        value={spread.padding ?? 0}
        shown={`${paddingPt(spread, size)} pt`}
        onChange={(v) => store.setPadding(v)}
      />
      <button type="button" className="btn small ps-wide" onClick={() => store.applySpacingAll()}>
        {translate('Apply to whole album')}
      </button>
    </div>
  );
}

function LayoutSection() {
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const spreads = useAlbum((s) => s.spreads);
  const index = useAlbum((s) => s.currentIndex);
  if (!spread) return null;
  const store = useAlbum.getState();
  const pages = spread.pages ?? 2;
  let background: ReactNode = null;
  if (spread.bgImageId) {
    background = (
      <div className="bg-photo">
        <div className="ps-label">{translate('Background photo (full-bleed)')}</div>
        <button
          type="button"
          className="btn small ps-wide"
          title={translate('Or double-click the background photo')}
          onClick={() => window.dispatchEvent(new CustomEvent(BG_EDIT_EVENT))}
        >
          {'✥ ' + translate('Adjust background photo (move / zoom)')}
        </button>
        <button
          type="button"
          className="btn small ps-wide"
          title={translate('Pull the background photo into a frame to resize / edit like a normal photo')}
          onClick={() => store.backgroundToSlot()}
        >
          {'⤡ ' + translate('Shrink into a frame')}
        </button>
        <button type="button" className="btn small ps-wide danger" onClick={() => store.removeBackground()}>
          {translate('Remove background photo')}
        </button>
      </div>
    );
  }
  return (
    <div className="props-section" data-section="layout">
      <div className="props-title">{`${translate('Layout')} · ${spreadLabel(spreads, index)}`}</div>
      <BackgroundPanel />
      {spread.isCover && (
        <>
          <div className="ps-label">{translate('Cover size')}</div>
          <div className="ps-btns">
            {([1, 2] as const).map((n) => (
              <button
                key={n}
                type="button"
                className={`btn small${pages === n ? ' active' : ''}`}
                onClick={() => store.setCoverPages(n)}
              >
                {translate(n === 1 ? '1 page' : '2 pages (wrap)')}
              </button>
            ))}
          </div>
          <div className="hint">{translate('1 page = front cover · 2 pages = full front + back wrap.')}</div>
        </>
      )}
      <SpacingBlock spread={spread} />
      {background}
      <AlbumSummary />
    </div>
  );
}
