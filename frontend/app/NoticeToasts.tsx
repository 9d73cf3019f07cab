// The album's failure notices as toasts at the top of the window; each stays
// until the user closes it.
import { create } from 'zustand';
import { translate } from '../shared/translate';

interface Notice {
  id: number;
  text: string;
}

interface NoticeState {
  notices: Notice[];
  show(text: string): void;
  close(id: number): void;
}

let nextId = 0;

const useNotices = create<NoticeState>()((set) => ({
  notices: [],
  show: (text) => set((s) => ({ notices: [...s.notices, { id: ++nextId, text }] })),
  close: (id) => set((s) => ({ notices: s.notices.filter((n) => n.id !== id) })),
}));

export const showNotice = (text: string) => useNotices.getState().show(text);

export function NoticeToasts() {
  const notices = useNotices((s) => s.notices);
  const close = useNotices((s) => s.close);
  if (notices.length === 0) return null;
  return (
    <div className="notice-toasts" role="status">
      {notices.map((n) => (
        <div key={n.id} className="toast notice-toast" data-testid="notice-toast">
          <span>{n.text}</span>
          <button
            type="button"
            className="icon-btn"
            title={translate('Close')}
            aria-label={translate('Close')}
            onClick={() => close(n.id)}
          >
            ✕
          </button>
        </div>
      ))}
    </div>
  );
}
