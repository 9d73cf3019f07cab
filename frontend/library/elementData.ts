import { canvasPicture } from '../shared/canvasPicture';
// The file an element's image is saved as in Mine. The element scan takes a file
// only under the extension of what it holds, so the kind is read from the data's
// first bytes (else its media type), and other kinds are converted to PNG.

type ElementKind = 'png' | 'gif' | 'webp' | 'svg';

const KIND_OF_MEDIA: Record<string, ElementKind> = {
  'image/png': 'png',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/svg+xml': 'svg',
};

/** The element kinds a file name may end in for the scan to take it. */
export const ELEMENT_FILE_EXTENSION = /\.(png|gif|webp|svg|psd|psb)$/i;

function kindOfBytes(head: string): ElementKind | null {
  if (head.startsWith('\x89PNG\r\n\x1a\n')) return 'png';
  if (head.startsWith('GIF87a') || head.startsWith('GIF89a')) return 'gif';
  if (head.startsWith('RIFF') && head.slice(8, 12) === 'WEBP') return 'webp';
  if (/^(\xef\xbb\xbf)?\s*</.test(head)) return 'svg';
  return null;
}

function base64OfText(text: string): string {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export interface ElementData {
  kind: ElementKind | null;
  /** The image's bytes in base64. */
  b64: string;
}

/** A data URI's bytes and element kind; null when it is no data URI. A kind of null is none the scan takes. */
export function elementDataOf(src: string): ElementData | null {
  const match = /^data:([^,;]*)((?:;[^,;]*)*),/i.exec(src);
  if (!match) return null;
  const payload = src.slice(match[0].length);
  const isBase64 = /;base64$/i.test(match[2]);
  let b64: string;
  try {
    b64 = isBase64 ? payload.replace(/\s+/g, '') : base64OfText(decodeURIComponent(payload));
  } catch {
    return null;
  }
  let head = '';
  try {
    head = atob(b64.slice(0, 64));
  } catch {
    // Not base64 after all: the media type alone names the kind.
  }
  return { kind: kindOfBytes(head) ?? KIND_OF_MEDIA[match[1].toLowerCase()] ?? null, b64 };
}

/** The picture as PNG bytes in base64, drawn through the web view's own decoder. */
export async function pngBase64Of(src: string): Promise<string> {
  const image = canvasPicture();
  image.src = src;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no canvas');
  context.drawImage(image, 0, 0);
  const url = canvas.toDataURL('image/png');
  return url.slice(url.indexOf(',') + 1);
}
