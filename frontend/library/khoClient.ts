import { create } from 'zustand';
import { useAlbum } from '../album/store';
import { translate } from '../shared/translate';
import { khoEnsure, type EnsureFailure, type KhoKind } from './khoCommands';

// The page's side of the template store: the switch that says whether the store is in
// use, which ids are store items, the one short notice that tells why an item could not be
// fetched, and the three ways of making items available before they are used.

let enabled = false;

export const khoEnabled = (): boolean => enabled;
export function setKhoEnabled(on: boolean): void {
  enabled = on;
}

/** Built-in template ids contain "/" too; the store skips ids its catalogue does not know. */
export function isKhoId(id: unknown): id is string {
  return enabled && typeof id === 'string' && id !== '' && !id.startsWith('me/') && id.includes('/');
}

// ---- Notices ----

const NOTICE_SHOW_MS = 8_000;
const NOTICE_REPEAT_MS = 20_000;

interface KhoNoticeState {
  text: string | null;
  /** A notice of background work, kept until the window can show it. */
  held: string | null;
  set(text: string | null): void;
}

export const useKhoNotice = create<KhoNoticeState>()((set) => ({
  text: null,
  held: null,
  set: (text) => set({ text }),
}));

let lastNotice = { text: '', at: 0 };
let hideTimer: ReturnType<typeof setTimeout> | undefined;

export function khoNotice(text: string): void {
  const now = Date.now();
  // A suppressed repeat does not renew the time: the 20 s count from the first showing.
  if (text === lastNotice.text && now - lastNotice.at < NOTICE_REPEAT_MS) return;
  lastNotice = { text, at: now };
  useKhoNotice.getState().set(text);
  if (hideTimer !== undefined) clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    hideTimer = undefined;
    useKhoNotice.getState().set(null);
  }, NOTICE_SHOW_MS);
}

/** Tells what work the user did not ask for ran into, once the window shows it (`showHeldKhoNotice`). */
export function khoBackgroundNotice(text: string): void {
  if (useKhoNotice.getState().held === null) useKhoNotice.setState({ held: text });
}

export function showHeldKhoNotice(): void {
  const { held } = useKhoNotice.getState();
  if (held === null) return;
  useKhoNotice.setState({ held: null });
  khoNotice(held);
}

const CODE_TEXTS: Readonly<Record<string, string>> = {
  OFFLINE: "No internet connection — this template isn't on this computer yet. Templates you already used still work.",
  KHO_QUOTA: "Today's template download limit is reached. It resets at midnight (Vietnam time).",
  RATE_LIMIT: 'Too many template downloads at once. Wait a minute and try again.',
  KHO_UNAVAILABLE: 'The Kalemo template library is temporarily unavailable. Try again later.',
};

// The program's own failure codes; any other text is a server's word, kept out of the sentence.
const PROGRAM_CODE = /^[A-Z][A-Z0-9_]{1,39}$/;

export function khoErrorText(code: string): string {
  const key = CODE_TEXTS[code];
  if (key) return translate(key);
  return PROGRAM_CODE.test(code)
    ? translate("Couldn't download the template ({code}).", { code })
    : translate("Couldn't download the template.");
}

/** Why the background update of the store's lists failed: no template is named, none was asked for. */
export function khoSyncFailureText(code: string): string {
  return code === 'OFFLINE'
    ? translate('No internet connection — the template library shows the templates on this computer.')
    : translate("The template library couldn't be updated — it shows the templates on this computer.");
}

/** Only the first failure is told: one notice at a time. */
function reportKhoFailures(failures: readonly EnsureFailure[]): void {
  if (failures.length > 0) khoNotice(khoErrorText(failures[0].error));
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// ---- Making items available ----

interface PackSync {
  label: string;
  done: number;
  total: number;
}

// A fetch the user asked for shows it is under way once it takes longer than this.
const WAITING_SHOWN_MS = 1_500;

/** Shows `waiting` as the progress toast after a short while, unless a download's progress
 * shows there already (one that holds this item too); the answer takes it away again. */
function showWaitingLater(waiting: () => PackSync): () => void {
  let shown: PackSync | null = null;
  const timer = setTimeout(() => {
    if (useAlbum.getState().packSync) return;
    shown = waiting();
    useAlbum.getState().setPackSync(shown);
  }, WAITING_SHOWN_MS);
  return () => {
    clearTimeout(timer);
    if (shown && useAlbum.getState().packSync === shown) useAlbum.getState().setPackSync(null);
  };
}

const inFlight = new Map<string, Promise<boolean>>();

/** True when the item is on this machine (or is no store item); never rejects. */
export function ensureKhoItem(kind: KhoKind, id: string, quiet = false): Promise<boolean> {
  if (!isKhoId(id)) return Promise.resolve(true);
  const key = `${kind}:${id}`;
  const pending = inFlight.get(key);
  if (pending) return pending;
  const stopWaiting = quiet
    ? () => undefined
    : showWaitingLater(() => ({ label: translate('Downloading the template'), done: 0, total: 0 }));
  const fetch = khoEnsure(kind, [id]).then(
    (failures) => {
      if (!quiet) reportKhoFailures(failures);
      return failures.length === 0;
    },
    (error: unknown) => {
      if (!quiet) reportKhoFailures([{ id, error: errorText(error) }]);
      return false;
    },
  );
  const settled = fetch.finally(() => {
    stopWaiting();
    inFlight.delete(key);
  });
  inFlight.set(key, settled);
  return settled;
}

export interface EnsureOptions {
  /** Text of the progress toast; no toast without it. */
  label?: string;
  /** No notice. */
  quiet?: boolean;
}

/** The failures of the store ids among `ids` (empty when all is well); never rejects. */
export async function ensureKhoItems(
  kind: KhoKind,
  ids: readonly string[],
  options: EnsureOptions = {},
): Promise<EnsureFailure[]> {
  const kept = [...new Set(ids.filter(isKhoId))];
  if (kept.length === 0) return [];
  let shown = false;
  const onProgress = (done: number, total: number) => {
    if (!options.label || total === 0) return;
    if (done < total) shown = true;
    if (shown) useAlbum.getState().setPackSync({ label: options.label, done, total });
  };
  // A store that is slow to give its first progress still shows the toast soon.
  const { label } = options;
  const waitTimer =
    label === undefined
      ? undefined
      : setTimeout(() => {
          if (shown) return;
          shown = true;
          useAlbum.getState().setPackSync({ label, done: 0, total: kept.length });
        }, WAITING_SHOWN_MS);
  try {
    const failures = await khoEnsure(kind, kept, onProgress);
    if (!options.quiet) reportKhoFailures(failures);
    return failures;
  } catch (error) {
    const failures = kept.map((id) => ({ id, error: errorText(error) }));
    if (!options.quiet) reportKhoFailures(failures);
    return failures;
  } finally {
    clearTimeout(waitTimer);
    if (shown) useAlbum.getState().setPackSync(null);
  }
}

const warmed = new Set<string>();
let warmChain: Promise<unknown> = Promise.resolve();

/** Queues a quiet background fetch; each item is warmed at most once while the page lives. */
export function warmKho(kind: KhoKind, ids: readonly string[]): void {
  const kept = ids.filter((id) => isKhoId(id) && !warmed.has(`${kind}:${id}`));
  if (kept.length === 0) return;
  for (const id of kept) warmed.add(`${kind}:${id}`);
  // One request at a time, in the order asked; failures are nobody's business here.
  warmChain = warmChain.then(() => khoEnsure(kind, kept)).catch(() => undefined);
}
