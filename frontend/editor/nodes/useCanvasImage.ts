// An image element for the canvas, loaded from a data URI or a page URL.
import { useEffect, useState } from 'react';

// One element per source for the whole page: a frame drawn again, or the same
// photo in two frames, never decodes it twice.
const elements = new Map<string, HTMLImageElement>();
const MAX_ELEMENTS = 200;

function elementFor(src: string): HTMLImageElement {
  let img = elements.get(src);
  if (!img) {
    img = new Image();
    img.decoding = 'async';
    img.src = src;
    elements.set(src, img);
    if (elements.size > MAX_ELEMENTS) elements.delete(elements.keys().next().value as string);
  }
  return img;
}

const ready = (img: HTMLImageElement) => img.complete && img.naturalWidth > 0;

export function useCanvasImage(src: string | null | undefined): HTMLImageElement | null {
  // Bumped when the element finishes loading, to draw it then.
  const [, setLoaded] = useState<string | null>(null);
  const img = src ? elementFor(src) : null;
  const isReady = !!img && ready(img);
  useEffect(() => {
    if (!img || isReady) return;
    let live = true;
    const done = () => live && setLoaded(img.src);
    img.addEventListener('load', done);
    img.addEventListener('error', done);
    return () => {
      live = false;
      img.removeEventListener('load', done);
      img.removeEventListener('error', done);
    };
  }, [img, isReady]);
  return isReady ? img : null;
}
