// The one look of the selection handles that every node's transformer shares
// (the frame mover has its own), with the round rotation handle.
import type Konva from 'konva';
import { canvasPicture } from '../../shared/canvasPicture';

export const ACCENT = '#6e76ff';
const ROTATION_SNAPS = [0, 45, 90, 135, 180, 225, 270, 315];

const ICON_SIZE = 44;
const ANCHOR_SIZE = 22;

const ROTATE_ICON_SVG =
  `<svg xmlns="http://www.w3.org/2000/svg" width="${ICON_SIZE}" height="${ICON_SIZE}" viewBox="0 0 24 24">` +
  `<circle cx="12" cy="12" r="11" fill="${ACCENT}"/>` +
  '<path d="M16.9 8.6 A 5.8 5.8 0 1 0 17.8 12" fill="none" stroke="#fff" stroke-width="1.9" stroke-linecap="round"/>' +
  '<path d="M17.6 4.9 L17.1 8.8 L13.2 8.2 Z" fill="#fff"/></svg>';

const ROTATE_ICON_URL = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(ROTATE_ICON_SVG)}`;

// The icon as pixels, made once for the whole page. A canvas filled with an
// SVG image as its pattern can no longer be read back (WebKit treats it as
// foreign), so the SVG is drawn into a canvas of its own first and that
// canvas is the pattern. Anchors styled before it was ready get it when it is.
let iconPixels: HTMLCanvasElement | null = null;
let iconLoading = false;
const waiting = new Set<Konva.Rect>();

function giveIcon(anchor: Konva.Rect, pixels: HTMLCanvasElement): void {
  anchor.fillPatternImage(pixels as unknown as HTMLImageElement);
  anchor.fillPatternRepeat('no-repeat');
  anchor.fillPatternScale({ x: ANCHOR_SIZE / ICON_SIZE, y: ANCHOR_SIZE / ICON_SIZE });
}

function rotateIcon(): HTMLCanvasElement | null {
  if (iconPixels || iconLoading || typeof Image === 'undefined' || typeof document === 'undefined') return iconPixels;
  iconLoading = true;
  const image = canvasPicture();
  image.onload = () => {
    const pixels = document.createElement('canvas');
    pixels.width = ICON_SIZE;
    pixels.height = ICON_SIZE;
    pixels.getContext('2d')?.drawImage(image, 0, 0, ICON_SIZE, ICON_SIZE);
    iconPixels = pixels;
    for (const anchor of waiting) {
      giveIcon(anchor, pixels);
      anchor.getLayer()?.batchDraw();
    }
    waiting.clear();
  };
  image.src = ROTATE_ICON_URL;
  return null;
}

/** @internal Read by tests. */
export function styleRotateAnchor(anchor: Konva.Rect): void {
  if (anchor.name().split(' ')[0] !== 'rotater') return;
  anchor.setAttrs({
    width: ANCHOR_SIZE,
    height: ANCHOR_SIZE,
    offsetX: ANCHOR_SIZE / 2,
    offsetY: ANCHOR_SIZE / 2,
    cornerRadius: ANCHOR_SIZE / 2,
    strokeEnabled: false,
    fill: undefined,
  });
  const pixels = rotateIcon();
  if (pixels) giveIcon(anchor, pixels);
  else waiting.add(anchor);
}

// Spread into a Transformer's props; each node adds its anchors, its aspect
// rule and its smallest box.
export const HANDLE_STYLE = {
  rotateAnchorOffset: 28,
  rotationSnaps: ROTATION_SNAPS,
  rotationSnapTolerance: 6,
  anchorSize: 9,
  anchorCornerRadius: 5,
  anchorStroke: ACCENT,
  borderStroke: ACCENT,
  borderStrokeWidth: 1.5,
  anchorStyleFunc: styleRotateAnchor,
} as const;
