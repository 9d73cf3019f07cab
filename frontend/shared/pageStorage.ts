// The page's preferences in local storage, under keys beginning "folioforge2.".
// A storage that is missing or throws holds nothing, and a value it refuses
// is simply not remembered: a preference never fails what the user is doing.
// Each helper takes the storage to use, for tests; the page's own by default.

type ReadStorage = Pick<Storage, 'getItem'> | undefined;
type WriteStorage = Pick<Storage, 'setItem'> | undefined;
type RemoveStorage = Pick<Storage, 'removeItem'> | undefined;

// The page's local storage, or nothing where even reaching it throws.
export function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function readStoredText(key: string, storage: ReadStorage = pageStorage()): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// The stored JSON value; undefined when there is none or it does not parse.
export function readStoredJson(key: string, storage: ReadStorage = pageStorage()): unknown {
  const text = readStoredText(key, storage);
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

// Answers why the value was not stored, or null; callers that need not tell
// anyone ignore it.
export function writeStoredText(key: string, value: string, storage: WriteStorage = pageStorage()): string | null {
  try {
    storage?.setItem(key, value);
    return null;
  } catch (error) {
    return errorText(error);
  }
}

export function writeStoredJson(key: string, value: unknown, storage: WriteStorage = pageStorage()): string | null {
  return writeStoredText(key, JSON.stringify(value), storage);
}

export function removeStored(key: string, storage: RemoveStorage = pageStorage()): void {
  try {
    storage?.removeItem(key);
  } catch {
    // Nothing to forget then.
  }
}
