// A Map used as a cache of the entries used last: a Map keeps insertion
// order, so the oldest use is its first key.

// Stores `value` as the newest use of `key` and drops the oldest entries past
// `max`, telling `dropped` each key it lets go.
export function rememberRecent<K, V>(map: Map<K, V>, key: K, value: V, max: number, dropped?: (key: K) => void): void {
  map.delete(key);
  map.set(key, value);
  while (map.size > max) {
    const oldest = map.keys().next().value as K;
    map.delete(oldest);
    dropped?.(oldest);
  }
}

// The entry of `key`, counted as its newest use.
export function recallRecent<K, V>(map: Map<K, V>, key: K): V | undefined {
  const value = map.get(key);
  if (value !== undefined) {
    map.delete(key);
    map.set(key, value);
  }
  return value;
}
