// A store layout whose background plate has not arrived yet shows its listed
// thumbnail in the plate's place, inside the band it is letterboxed into.
import type { Rect } from '../../album/model';
import { convertFileSrc } from '../../host';
import { isKhoId } from '../../library/khoClient';
import type { LayoutEntry } from '../../shared/layoutCommands';
import type { Template } from '../../templates';

export function placeholderBackground(
  template: Pick<Template, 'id' | 'bg'>,
  layouts: readonly LayoutEntry[],
  letterbox: Rect | null,
  W: number,
  H: number,
): { url: string; rect: Rect } | null {
  if (template.bg || !isKhoId(template.id)) return null;
  const entry = layouts.find((layout) => layout.id === template.id);
  if (!entry?.bgPath || !entry.thumbPath) return null;
  const band = letterbox ?? { x: 0, y: 0, w: 1, h: 1 };
  return {
    url: convertFileSrc(entry.thumbPath),
    rect: { x: band.x * W, y: band.y * H, w: band.w * W, h: band.h * H },
  };
}
