import { MESSAGES_VI } from './messages.vi';
import { pageStorage, readStoredText } from './pageStorage';

type Language = 'vi' | 'en';

/** @internal Read by tests. */
export const LANG_STORAGE_KEY = 'folioforge2.lang';

export type TranslateVars = Readonly<Record<string, string | number>>;

// Anything but an explicit "en" (nothing stored, another language, a storage
// that throws) means the default language, Vietnamese.
/** @internal Read by tests. */
export function readLanguage(storage: Pick<Storage, 'getItem'> | undefined): Language {
  return readStoredText(LANG_STORAGE_KEY, storage) === 'en' ? 'en' : 'vi';
}

// Read once: screens render with the language fixed at load, so a change takes
// effect only when the page is loaded again.
const LANGUAGE: Language = readLanguage(pageStorage());

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

// One pass over the text: a value that itself looks like a placeholder is
// shown as it is, and a placeholder without a value stays visible.
/** @internal Read by tests. */
export function fillPlaceholders(text: string, vars: TranslateVars): string {
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name]) : whole,
  );
}

/** @internal Read by tests. */
export function translateIn(language: Language, key: string, vars?: TranslateVars): string {
  const text = language === 'vi' && Object.prototype.hasOwnProperty.call(MESSAGES_VI, key) ? MESSAGES_VI[key] : key;
  return vars ? fillPlaceholders(text, vars) : text;
}

// Every visible text of the page goes through here, keyed by its English text.
export function translate(key: string, vars?: TranslateVars): string {
  return translateIn(LANGUAGE, key, vars);
}
