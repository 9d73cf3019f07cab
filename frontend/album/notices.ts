import { dialog } from '../host';

// Where the album's failure notices go: a native message box until the
// application frame routes them to its toasts.
type Notify = (text: string) => void;

let notify: Notify = (text) => {
  void dialog.message(text, { kind: 'error' }).catch(() => {});
};

export function setAlbumNotifier(fn: Notify): void {
  notify = fn;
}

export function albumNotice(text: string): void {
  notify(text);
}
