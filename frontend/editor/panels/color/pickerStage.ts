// The canvas stage the colour picker reads pixels from: the editor workspace
// registers its stage while it is mounted. Nothing registered, nothing to read.

import { designPalette, rgbToHex } from '../../rules/colorMath';

// What the picker needs of a canvas stage (a Konva stage has all of it).
export interface PickerStage {
  width(): number;
  container(): HTMLElement;
  toCanvas(config: { pixelRatio: number }): HTMLCanvasElement;
}

let registered: PickerStage | null = null;

export function setPickerStage(stage: PickerStage | null | undefined): void {
  registered = stage ?? null;
}

export function pickerStage(): PickerStage | null {
  return registered;
}

// The colours that dominate the stage, from a copy about 96 pixels wide so
// counting them costs little. Any failure gives none.
export function stageImageColors(stage: PickerStage | null = registered): string[] {
  try {
    const width = stage?.width() ?? 0;
    if (!stage || !(width > 0)) return [];
    const canvas = stage.toCanvas({ pixelRatio: Math.min(1, 96 / width) });
    const ctx = canvas.getContext('2d');
    if (!ctx || !canvas.width || !canvas.height) return [];
    return designPalette(ctx.getImageData(0, 0, canvas.width, canvas.height).data, 8);
  } catch {
    return [];
  }
}

export interface StageSampler {
  // The colour under a screen point, or null outside the page.
  sample(clientX: number, clientY: number): string | null;
}

const NOTHING: StageSampler = { sample: () => null };

// The stage as it looks now, drawn once at its own size into a canvas kept
// for frequent single-pixel reads.
export function openStageSampler(stage: PickerStage | null = registered): StageSampler {
  try {
    if (!stage || !(stage.width() > 0)) return NOTHING;
    const shot = stage.toCanvas({ pixelRatio: 1 });
    const canvas = document.createElement('canvas');
    canvas.width = shot.width;
    canvas.height = shot.height;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx || !canvas.width || !canvas.height) return NOTHING;
    ctx.drawImage(shot, 0, 0);
    const rect = stage.container().getBoundingClientRect();
    if (!(rect.width > 0) || !(rect.height > 0)) return NOTHING;
    const sx = canvas.width / rect.width;
    const sy = canvas.height / rect.height;
    return {
      sample(clientX, clientY) {
        if (clientX < rect.left || clientY < rect.top || clientX >= rect.right || clientY >= rect.bottom) return null;
        const x = Math.min(canvas.width - 1, Math.floor((clientX - rect.left) * sx));
        const y = Math.min(canvas.height - 1, Math.floor((clientY - rect.top) * sy));
        const [r, g, b] = ctx.getImageData(x, y, 1, 1).data;
        return rgbToHex(r, g, b);
      },
    };
  } catch {
    return NOTHING;
  }
}
