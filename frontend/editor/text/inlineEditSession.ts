// One run of the inline text editor, from opening to its one commit. The edit
// belongs to the spread it was opened on: when the album moves to another
// spread while the field is open, the text is committed to its own spread and
// the editor closes, so the new spread is never written by mistake.
import { useAlbum } from '../../album/store';
import { commitInlineText, type InlineTextState } from './textHelpers';

export interface InlineEditSession {
  readonly open: boolean;
  update(value: string): void;
  // Commits and closes; a second call does nothing.
  close(): void;
}

const currentSpreadId = () => {
  const s = useAlbum.getState();
  return s.spreads[s.currentIndex]?.id;
};

// The text actions work on the current spread, so an edit of another spread
// is written with that spread briefly current again.
function commitOnSpread(state: InlineTextState, spreadId: string | undefined): void {
  const s = useAlbum.getState();
  const index = s.spreads.findIndex((sp) => sp.id === spreadId);
  if (index < 0) return; // the spread is gone, and its text with it
  if (index === s.currentIndex) return commitInlineText(state);
  const shownId = currentSpreadId();
  useAlbum.setState({ currentIndex: index });
  try {
    commitInlineText(state);
  } finally {
    const back = useAlbum.getState().spreads.findIndex((sp) => sp.id === shownId);
    useAlbum.setState({ currentIndex: back >= 0 ? back : index });
  }
}

export function openInlineEdit(initial: InlineTextState, onClosed?: () => void): InlineEditSession {
  const spreadId = currentSpreadId();
  let state = { ...initial, orig: initial.orig ?? initial.value };
  let open = true;
  const close = () => {
    if (!open) return;
    open = false;
    stop();
    commitOnSpread(state, spreadId);
    onClosed?.();
  };
  const stop = useAlbum.subscribe((s, prev) => {
    if (s.spreads[s.currentIndex]?.id !== prev.spreads[prev.currentIndex]?.id && currentSpreadId() !== spreadId)
      close();
  });
  return {
    get open() {
      return open;
    },
    update(value) {
      if (open) state = { ...state, value };
    },
    close,
  };
}
