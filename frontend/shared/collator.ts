// A collator made when it first compares: making one loads the engine's collation data,
// milliseconds that the page's start, which compares nothing yet, need not wait for.
export function collatorOnFirstUse(options?: Intl.CollatorOptions): () => Intl.Collator {
  let made: Intl.Collator | undefined;
  return () => (made ??= new Intl.Collator(undefined, options));
}
