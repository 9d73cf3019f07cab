// A stand-in for the document's font machinery in jsdom, which has none: faces
// load unless their source names a damaged file or one refused by `refuse`, and
// the document's font set records what is added and removed.

export interface FakeFace {
  family: string;
  source: string;
  status: 'unloaded' | 'loaded' | 'error';
}

export const DAMAGED = 'data:font/ttf;base64,DAMAGED';

export function installFakeFontFaces() {
  const added = new Set<FakeFace>();
  const refused: string[] = [DAMAGED];
  class Face implements FakeFace {
    status: FakeFace['status'] = 'unloaded';
    constructor(
      public family: string,
      public source: string,
    ) {}
    load(): Promise<this> {
      this.status = refused.some((r) => this.source.includes(r)) ? 'error' : 'loaded';
      return this.status === 'loaded' ? Promise.resolve(this) : Promise.reject(new Error('damaged'));
    }
  }
  const fonts = { add: (f: FakeFace) => added.add(f), delete: (f: FakeFace) => added.delete(f) };
  Object.defineProperty(globalThis, 'FontFace', { value: Face, configurable: true, writable: true });
  Object.defineProperty(document, 'fonts', { value: fonts, configurable: true });
  return {
    added,
    /** Faces whose source contains this text fail to load. */
    refuse: (text: string) => refused.push(text),
    families: () => [...added].map((f) => f.family),
    sourcesOf: (family: string) => [...added].filter((f) => f.family === family).map((f) => f.source),
  };
}
