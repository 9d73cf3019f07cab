// Where a typo or element inserted by a click lands: centred on the right page of
// a two-page spread (else on the page), a little lower for each item already
// standing in that column, so repeated inserts step down the page.
import type { AlbumState } from '../album/albumState';
import { pagesOf } from '../album/spreads';
import { getTemplate } from '../templates';

export interface Point {
  x: number;
  y: number;
}

type Placing = Pick<AlbumState, 'size' | 'spreads' | 'currentIndex'>;

const SAME_COLUMN = 0.005;

export function dropPosition(album: Placing, width: number): Point {
  const spread = album.spreads[album.currentIndex];
  if (!spread || !album.size) return { x: 0.5 - width / 2, y: 0.4 };
  const ratio = spread.templateId ? getTemplate(spread.templateId)?.ratioWH : undefined;
  const centre = pagesOf(spread, ratio ?? 2, album.size) === 2 ? 0.75 : 0.5;
  const x = centre - width / 2;
  const standing = [...spread.typos, ...(spread.elements ?? [])].filter((item) => Math.abs(item.x - x) < SAME_COLUMN);
  return { x, y: Math.min(0.8, 0.35 + 0.04 * standing.length) };
}
