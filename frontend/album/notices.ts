import { dialog } from '../host';
import { declareProviderHook } from '../shared/providers';

// Where the album's failure notices go: a native message box until the
// application frame routes them to its toasts.
type Notify = (text: string) => void;

// A message box the user must close, for failures that must not pass unseen.
export function albumAlert(text: string): void {
  void dialog.message(text, { kind: 'error' }).catch(() => {});
}

let notify: Notify = albumAlert;
let routed = false;

export function setAlbumNotifier(fn: Notify): void {
  notify = fn;
  routed = true;
}
declareProviderHook('albumNotifier', () => routed);

export function albumNotice(text: string): void {
  notify(text);
}
