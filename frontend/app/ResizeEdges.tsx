import type { MouseEvent } from 'react';
import { getCurrentWindow, type ResizeDirection } from '../host';

const EDGES: [ResizeDirection, string][] = [
  ['North', 'n'],
  ['South', 's'],
  ['East', 'e'],
  ['West', 'w'],
  ['NorthEast', 'ne'],
  ['NorthWest', 'nw'],
  ['SouthEast', 'se'],
  ['SouthWest', 'sw'],
];

// Eight invisible strips and corners along the frameless window's edges.
export function ResizeEdges() {
  const start = (direction: ResizeDirection) => (e: MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    void getCurrentWindow()
      .startResizeDragging(direction)
      .catch(() => {});
  };
  return (
    <>
      {EDGES.map(([direction, cls]) => (
        <div
          key={cls}
          className={`resize-edge resize-${cls}`}
          data-direction={direction}
          onMouseDown={start(direction)}
        />
      ))}
    </>
  );
}
