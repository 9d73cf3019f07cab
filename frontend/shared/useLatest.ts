import { useLayoutEffect, useRef } from 'react';

// The latest value of a prop, for handlers made once; it is set after each
// render is committed, before any event can reach those handlers.
export function useLatest<T>(value: T) {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
