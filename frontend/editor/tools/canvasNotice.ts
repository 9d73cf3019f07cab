// A short notice over the canvas (a refused drop, say), cleared after a few seconds.
import { create } from 'zustand';

const NOTICE_MS = 3500;

interface CanvasNoticeState {
  text: string | null;
  set(text: string | null): void;
}

export const useCanvasNotice = create<CanvasNoticeState>()((set) => ({
  text: null,
  set: (text) => set({ text }),
}));

let timer: ReturnType<typeof setTimeout> | undefined;

export function showCanvasNotice(text: string): void {
  useCanvasNotice.getState().set(text);
  clearTimeout(timer);
  timer = setTimeout(() => useCanvasNotice.getState().set(null), NOTICE_MS);
}
