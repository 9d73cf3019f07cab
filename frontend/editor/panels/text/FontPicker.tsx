// The searchable font list: starred fonts, categories, only the rows near the
// view mounted, font files loaded only when an entry has rested in view, is
// hovered or picked (each name once), and a live preview on the canvas while
// an entry is hovered.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useAlbum } from '../../../album/store';
import { albumFontNames, ensureFonts, missingAmong } from '../../../library/fonts';
import { fontLookup, findSubstitute } from '../../../library/fontSubstitutes';
import { khoFontSubstituteNote } from '../../../library/khoFonts';
import { fontStack } from '../../../album/fontStack';
import type { ScannedFont } from '../../../shared/fontCommands';
import { useFonts } from '../../../shared/fontStore';
import './textControls.css';
import { translate } from '../../../shared/translate';
import {
  FONT_ROW_PX,
  filterFontEntries,
  loadStarredFonts,
  offeredFonts,
  rowWindow,
  saveStarredFonts,
  type FontEntry,
  type FontFilter,
} from '../../text/fontList';

const FILTERS: readonly { id: FontFilter; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'hand', label: 'Handwriting' },
  { id: 'serif', label: 'Serif' },
  { id: 'sans', label: 'Sans-serif' },
  { id: 'vi', label: 'Vietnamese' },
];

export interface FontPickerProps {
  value: string;
  onPick(name: string): void;
}

// How long an entry stays in view before its font file loads: a list opened
// and closed, or scrolled past, loads nothing.
const FONT_LOAD_DELAY_MS = 150;

const isInstalled = (name: string, index: readonly ScannedFont[]) => missingAmong([name], index).length === 0;

// The family a missing font is drawn with meanwhile: the store's note, else the
// local substitute's family, so a missing font never shows an empty name.
function substituteNote(name: string, index: readonly ScannedFont[]): string | null {
  const store = khoFontSubstituteNote(name);
  if (store) return store;
  const path = findSubstitute(name, fontLookup(index));
  const family = path && index.find((f) => f.path === path)?.family;
  return family ? translate('Shown with {font} until it is installed', { font: family }) : null;
}

// Loads and registers the font file behind a name, once per picker: a second
// ask (scrolled into view, hovered, picked) shares the first. A failure leaves
// the font unloaded.
function loadFontOnce(asked: Map<string, Promise<boolean>>, name: string, path: string | undefined): Promise<boolean> {
  const known = asked.get(name);
  if (known) return known;
  if (!path) return Promise.resolve(false);
  const { index, addFonts } = useFonts.getState();
  const job = ensureFonts([name], index).then(
    (fonts) => {
      if (fonts.length > 0) addFonts(fonts);
      return fonts.length > 0;
    },
    () => false,
  );
  asked.set(name, job);
  return job;
}

// The album's fonts that no scanned file has, kept while the album's spreads
// and the index stay the same: every open asks.
let lastMissing: { spreads: unknown; index: unknown; names: string[] } | null = null;
function albumMissingFonts(index: readonly ScannedFont[]): string[] {
  const spreads = useAlbum.getState().spreads;
  if (lastMissing?.spreads !== spreads || lastMissing.index !== index)
    lastMissing = { spreads, index, names: missingAmong(albumFontNames(spreads), index) };
  return lastMissing.names;
}

// Loads an entry's font once it has stayed in view for a moment; rows leaving
// the view before then load nothing.
function useRestingLoads(load: (font: string, path: string | undefined) => void) {
  const [watch] = useState(() => {
    if (typeof IntersectionObserver === 'undefined') return null;
    const timers = new Map<Element, ReturnType<typeof setTimeout>>();
    const stop = (el: Element) => {
      clearTimeout(timers.get(el));
      timers.delete(el);
    };
    const observer = new IntersectionObserver((seen) => {
      for (const s of seen) {
        const el = s.target as HTMLElement;
        if (!s.isIntersecting) stop(el);
        else if (!timers.has(el))
          timers.set(
            el,
            setTimeout(() => {
              stop(el);
              observer.unobserve(el);
              if (el.dataset.font) load(el.dataset.font, el.dataset.path);
            }, FONT_LOAD_DELAY_MS),
          );
      }
    });
    return {
      observe(el: Element) {
        observer.observe(el);
        return () => {
          stop(el);
          observer.unobserve(el);
        };
      },
      end() {
        for (const el of [...timers.keys()]) stop(el);
        observer.disconnect();
      },
    };
  });
  useEffect(() => () => watch?.end(), [watch]);
  return watch;
}

function useStarred() {
  const [starred, setStarred] = useState<string[]>(loadStarredFonts);
  const toggle = (name: string) => {
    const next = starred.includes(name) ? starred.filter((n) => n !== name) : [...starred, name];
    setStarred(next);
    saveStarredFonts(next);
  };
  return { starred, set: useMemo(() => new Set(starred), [starred]), toggle };
}

export function FontPicker({ value, onPick }: FontPickerProps) {
  const index = useFonts((s) => s.index);
  const [open, setOpen] = useState(false);
  const star = useStarred();
  const missing = !!value && !isInstalled(value, index);
  return (
    <div className="fp">
      <div className="fp-row">
        <button
          type="button"
          className={`fp-current field${missing ? ' missing' : ''}`}
          data-testid="font-picker"
          style={value ? { fontFamily: fontStack(value) } : undefined}
          title={missing ? translate('Missing font "{name}" — using a fallback', { name: value }) : value}
          onClick={() => setOpen(!open)}
        >
          {!value ? translate('(default)') : missing ? `⚠ [${value}]` : value}
        </button>
        <button
          type="button"
          className={`fp-star${star.set.has(value) ? ' on' : ''}`}
          disabled={!value}
          title={translate(star.set.has(value) ? 'Remove from starred' : 'Star this font')}
          onClick={() => star.toggle(value)}
        >
          {star.set.has(value) ? '★' : '☆'}
        </button>
      </div>
      {missing && <MissingFontHelp name={value} index={index} />}
      {open && (
        <FontList
          value={value}
          star={star}
          onClose={() => setOpen(false)}
          onPick={(name) => {
            setOpen(false);
            onPick(name);
          }}
        />
      )}
    </div>
  );
}

function MissingFontHelp({ name, index }: { name: string; index: readonly ScannedFont[] }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const note = substituteNote(name, index);
  return (
    <div className="fp-missing">
      {note && <div className="hint fp-sub">{note}</div>}
      <div className="hint">{'⚠ ' + translate('Font not installed — copy the name to find & install it:')}</div>
      <div className="fp-copy">
        <code
          className="fp-name"
          onClick={(e) => {
            const range = document.createRange();
            range.selectNodeContents(e.currentTarget);
            const sel = window.getSelection();
            sel?.removeAllRanges();
            sel?.addRange(range);
          }}
        >
          {name}
        </code>
        <button
          type="button"
          className="btn small"
          onClick={() => {
            void navigator.clipboard?.writeText(name).then(
              () => setCopied(true),
              () => undefined,
            );
          }}
        >
          {copied ? translate('Copied ✓') : translate('Copy')}
        </button>
      </div>
    </div>
  );
}

interface FontListProps {
  value: string;
  star: ReturnType<typeof useStarred>;
  onPick(name: string): void;
  onClose(): void;
}

function FontList({ value, star, onPick, onClose }: FontListProps) {
  const index = useFonts((s) => s.index);
  const loadedFonts = useFonts((s) => s.fonts);
  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState<FontFilter>('all');
  const [starredOnly, setStarredOnly] = useState(false);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [waiting, setWaiting] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  // Names whose file was asked for: each at most once while the picker lives.
  const [asked] = useState(() => new Map<string, Promise<boolean>>());

  const sorted = useMemo(() => {
    const missing = [...albumMissingFonts(index)];
    if (value && !isInstalled(value, index) && !missing.includes(value)) missing.push(value);
    return offeredFonts(index, loadedFonts, missing, star.starred);
  }, [index, loadedFonts, value, star.starred]);
  const matching = useMemo(
    () => filterFontEntries(sorted, star.set, { starredOnly, filter, query }),
    [sorted, star.set, starredOnly, filter, query],
  );
  const rows = rowWindow(view.top, view.height, matching.length);
  const visible = matching.slice(rows.first, rows.end);
  const loadedNames = useMemo(() => new Set(loadedFonts.map((f) => f.family)), [loadedFonts]);
  const isLoaded = (e: FontEntry) => e.loaded || loadedNames.has(e.name);
  const load = (e: FontEntry) => (isLoaded(e) ? Promise.resolve(true) : loadFontOnce(asked, e.name, e.path));
  const resting = useRestingLoads((font, path) => void loadFontOnce(asked, font, path));

  // The font the pointer rests on now: a load that ends later previews only if it is still this one.
  const hovered = useRef<string | null>(null);
  const endPreview = () => {
    hovered.current = null;
    useAlbum.getState().setPreviewFont(null);
  };
  // Closing, or any way the list goes, ends the canvas preview.
  useEffect(() => endPreview, []);
  useEffect(() => {
    const away = (e: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, [onClose]);

  // What is listed changes: back to its top.
  const relist = () => {
    if (listRef.current) listRef.current.scrollTop = 0;
    setView((v) => ({ ...v, top: 0 }));
  };
  // The mounted rows follow the list's scroll (a focused row scrolls itself into view).
  const follow = () => {
    const list = listRef.current;
    if (list) setView({ top: list.scrollTop, height: list.clientHeight });
  };

  const preview = (e: FontEntry) => {
    hovered.current = e.name;
    void load(e).then((ok) => {
      if (hovered.current === e.name && (ok || isLoaded(e))) useAlbum.getState().setPreviewFont(e.name);
    });
  };
  const pick = async (e: FontEntry) => {
    endPreview();
    if (!isLoaded(e) && e.path) {
      setWaiting(true);
      await load(e);
      setWaiting(false);
    }
    setQuery('');
    onPick(e.name);
  };

  const total = matching.length;
  const footer =
    total === 0
      ? translate('No fonts')
      : query
        ? translate('{n} fonts matched', { n: total })
        : translate('{n} fonts in the library', { n: total });

  return (
    <div className="fp-pop" ref={boxRef} data-testid="font-list">
      <div className="fp-search">
        <input
          className="field grow"
          autoFocus
          placeholder={translate('Search library…')}
          value={query}
          onChange={(e) => {
            setQuery(e.currentTarget.value);
            relist();
          }}
          onKeyDown={(e) => e.key === 'Escape' && onClose()}
        />
        <button
          type="button"
          className={`fp-star${starredOnly ? ' on' : ''}`}
          title={translate(starredOnly ? 'Show every font' : 'Show starred fonts only')}
          onClick={() => {
            setStarredOnly(!starredOnly);
            relist();
          }}
        >
          ★
        </button>
      </div>
      <div className="fp-cats">
        {FILTERS.map((f) => (
          <button
            key={f.id}
            type="button"
            className={`fp-cat${filter === f.id ? ' active' : ''}`}
            onClick={() => {
              setFilter(f.id);
              relist();
            }}
          >
            {translate(f.label)}
          </button>
        ))}
      </div>
      <div className="fp-list" ref={listRef} onMouseLeave={endPreview} onScroll={follow}>
        <div style={{ height: rows.first * FONT_ROW_PX }} />
        {visible.map((e) => (
          <div
            key={e.name}
            ref={(el) => (el && !isLoaded(e) && e.path && !asked.has(e.name) ? resting?.observe(el) : undefined)}
            data-font={e.name}
            data-path={e.path}
            tabIndex={0}
            role="option"
            aria-selected={e.name === value}
            className={`fp-item${e.name === value ? ' active' : ''}${e.missing ? ' missing' : ''}`}
            onMouseEnter={() => preview(e)}
            onFocus={() => {
              follow();
              preview(e);
            }}
            onClick={() => void pick(e)}
            onKeyDown={(k) => k.key === 'Enter' && void pick(e)}
          >
            <button
              type="button"
              className={`fp-star${star.set.has(e.name) ? ' on' : ''}`}
              title={translate(star.set.has(e.name) ? 'Remove from starred' : 'Star this font')}
              onClick={(c) => {
                c.stopPropagation();
                star.toggle(e.name);
              }}
            >
              {star.set.has(e.name) ? '★' : '☆'}
            </button>
            {e.missing ? (
              <span className="fp-name">
                {'⚠ '}[{e.name}] <span className="fp-tag">{translate('missing')}</span>
              </span>
            ) : (
              <>
                <span className="fp-name">{e.name}</span>
                <span className="fp-sample" style={{ fontFamily: fontStack(e.name) }}>
                  {translate('Sample')}
                </span>
              </>
            )}
          </div>
        ))}
        <div style={{ height: (total - rows.end) * FONT_ROW_PX }} />
      </div>
      <div className="fp-foot hint">{waiting ? translate('Loading fonts…') : footer}</div>
    </div>
  );
}
