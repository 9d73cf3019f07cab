// The text area laid over the stage while a text is typed in. It sits where
// the text is drawn, at its size and in its font, grows with what is typed,
// and commits once when it is left (a click elsewhere, Escape, Ctrl+Enter) or
// when another spread is shown.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { useAlbum } from '../../album/store';
import { fontStack } from '../../album/fontStack';
import { addedTextOpening, inlineEditPlace, type InlineEditOpening } from '../rules/inlineEditLayout';
import { openInlineEdit, type InlineEditSession } from './inlineEditSession';
import { useTextSelection } from './textHelpers';
import './inlineText.css';
import { EDIT_TAB_EVENT, EDIT_TEXT_EVENT } from '../../shared/events';

interface OpenEditor {
  opening: InlineEditOpening;
  session: InlineEditSession;
}

export interface InlineEditorState {
  editing: OpenEditor | null;
  // The added text that opens its editor by itself once drawn.
  autoEditKey: string | null;
  open(opening: InlineEditOpening): void;
  // An added text's editor, from the album's current spread.
  openAdded(key: string, stage: { W: number; H: number }): void;
}

const selectEdited = (key: string) => {
  const s = useAlbum.getState();
  if (key.startsWith('t')) s.selectText({ kind: 'tpl', index: Number(key.slice(1)) });
  else s.selectText({ kind: 'added', id: key.slice(1) });
};

export function useInlineEditor(): InlineEditorState {
  const [editing, setEditing] = useState<OpenEditor | null>(null);
  const [autoEditKey, setAutoEditKey] = useState<string | null>(null);
  const current = useRef<InlineEditSession | null>(null);

  const open = useCallback((opening: InlineEditOpening) => {
    current.current?.close();
    setAutoEditKey((k) => (k === opening.key ? null : k));
    selectEdited(opening.key);
    window.dispatchEvent(new CustomEvent(EDIT_TAB_EVENT, { detail: 'layout' }));
    const session = openInlineEdit({ key: opening.key, value: opening.value, keepScale: opening.keepScale }, () => {
      if (current.current === session) current.current = null;
      setEditing((e) => (e?.session === session ? null : e));
    });
    current.current = session;
    setEditing({ opening, session });
  }, []);

  const openAdded = useCallback(
    (key: string, { W, H }: { W: number; H: number }) => {
      const s = useAlbum.getState();
      const a = s.spreads[s.currentIndex]?.addedTexts.find((t) => `a${t.id}` === key);
      if (!a) return;
      open(addedTextOpening(a, W, H, a.font || undefined));
    },
    [open],
  );

  useEffect(() => {
    const onEditText = (e: Event) => {
      const id = (e as CustomEvent<unknown>).detail;
      if (typeof id === 'string' && id) setAutoEditKey(`a${id}`);
    };
    window.addEventListener(EDIT_TEXT_EVENT, onEditText);
    return () => {
      window.removeEventListener(EDIT_TEXT_EVENT, onEditText);
      // Leaving the workspace commits what was typed.
      current.current?.close();
    };
  }, []);

  return { editing, autoEditKey, open, openAdded };
}

export function InlineTextEditor({ opening, session }: OpenEditor) {
  const [value, setValue] = useState(opening.value);
  const ref = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const place = inlineEditPlace(opening, value);
  const style: CSSProperties = {
    left: place.left,
    top: place.top,
    width: place.width,
    height: place.height,
    transform: place.transform,
    transformOrigin: place.transformOrigin,
    whiteSpace: place.oneLine ? 'pre' : 'pre-wrap',
    fontSize: opening.fs,
    fontFamily: fontStack(opening.font),
    color: opening.color,
    textAlign: opening.align as CSSProperties['textAlign'],
    lineHeight: opening.lineHeight,
    letterSpacing: opening.letterSpacing,
    fontWeight: opening.fontStyle?.includes('bold') ? 700 : undefined,
    fontStyle: opening.fontStyle?.includes('italic') ? 'italic' : undefined,
    textTransform: opening.caps ? 'uppercase' : undefined,
  };
  const remember = () => {
    const area = ref.current;
    if (area) useTextSelection.getState().set(opening.key, area.selectionStart, area.selectionEnd);
  };
  return (
    <div className="inline-text-editor">
      <textarea
        ref={ref}
        className="inline-text"
        style={style}
        value={value}
        wrap={place.oneLine ? 'off' : 'soft'}
        spellCheck={false}
        onChange={(e) => {
          setValue(e.target.value);
          session.update(e.target.value);
        }}
        onSelect={remember}
        onBlur={() => session.close()}
        onKeyDown={(e) => {
          // The canvas shortcuts never see what is typed here.
          e.stopPropagation();
          if (e.key === 'Escape' || (e.key === 'Enter' && (e.ctrlKey || e.metaKey))) {
            e.preventDefault();
            ref.current?.blur();
          }
        }}
        onMouseDown={(e) => e.stopPropagation()}
        onDoubleClick={(e) => e.stopPropagation()}
      />
    </div>
  );
}
