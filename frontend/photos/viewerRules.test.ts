import { describe, expect, it } from 'vitest';
import { testPhoto } from '../album/testSpreads';
import {
  clampZoom,
  compareGrid,
  comparePhotos,
  doubleClickView,
  FIT,
  goIndex,
  loupeCentre,
  loupeImageOffset,
  starClick,
  startIndex,
  wheelZoom,
  zoomedView,
  zoomPercent,
  ZOOM_STEP,
} from './viewerRules';

describe('the viewer zoom', () => {
  it('stays between fit and 8', () => {
    expect(zoomedView(FIT, 1 / ZOOM_STEP)).toEqual(FIT);
    let view = FIT;
    for (let i = 0; i < 20; i += 1) view = zoomedView(view, view.zoom * ZOOM_STEP);
    expect(view.zoom).toBe(8);
    expect(clampZoom(Number.NaN)).toBe(1);
  });

  it('zooms by 1.12 per wheel notch, in by scrolling up', () => {
    expect(wheelZoom(2, -100)).toBeCloseTo(2.24);
    expect(wheelZoom(2, 100)).toBeCloseTo(2 / 1.12);
    expect(wheelZoom(1, 100)).toBe(1);
  });

  it('a double-click goes to 2 from fit and back to fit without pan', () => {
    const two = doubleClickView(FIT);
    expect(two.zoom).toBe(2);
    expect(doubleClickView({ zoom: 3, pan: { x: 40, y: -10 } })).toEqual(FIT);
  });

  it('keeps the pan while zoomed and drops it at fit', () => {
    expect(zoomedView({ zoom: 2, pan: { x: 5, y: 6 } }, 2.5).pan).toEqual({ x: 5, y: 6 });
    expect(zoomedView({ zoom: 1.2, pan: { x: 5, y: 6 } }, 0.9)).toEqual(FIT);
  });

  it('shows the shown width over the display width as a percentage', () => {
    expect(zoomPercent(800, 1600)).toBe(50);
    expect(zoomPercent(1000, 1600)).toBe(63);
    expect(zoomPercent(800, 0)).toBeNull();
  });
});

describe('browsing the viewer', () => {
  it('browses within the list', () => {
    expect(goIndex(0, 'prev', 3)).toBe(0);
    expect(goIndex(2, 'next', 3)).toBe(2);
    expect(goIndex(1, 'first', 3)).toBe(0);
    expect(goIndex(0, 'last', 3)).toBe(2);
  });

  it('starts at the first photo when the start is not in the list', () => {
    expect(startIndex(['a', 'b', 'c'], 'b')).toBe(1);
    expect(startIndex(['a', 'b', 'c'], 'z')).toBe(0);
  });

  it('a click on the current rating clears it', () => {
    expect(starClick(3, 3)).toBe(0);
    expect(starClick(3, 4)).toBe(4);
    expect(starClick(undefined, 2)).toBe(2);
  });
});

describe('the loupe', () => {
  it('keeps its centre 180 pixels inside the window and puts the point under the pointer in its middle', () => {
    expect(loupeCentre(20, 900, 1280, 1000)).toEqual({ x: 180, y: 820 });
    expect(loupeCentre(640, 500, 1280, 1000)).toEqual({ x: 640, y: 500 });
    expect(loupeImageOffset({ x: 0.5, y: 0.25 }, { w: 1600, h: 1000 })).toEqual({ x: 180 - 800, y: 180 - 250 });
  });
});

describe('the compare view', () => {
  const images = ['a', 'b', 'c', 'd', 'e', 'f'].map(testPhoto);

  it('shows the first four of the ids that are album photos, two by two', () => {
    const shown = comparePhotos(['gone', 'b', 'a', 'x', 'f', 'e', 'd'], images);
    expect(shown.map((p) => p.id)).toEqual(['b', 'a', 'f', 'e']);
    expect(compareGrid(shown.length)).toEqual({ columns: 2, rows: 2 });
  });

  it('lays two and three side by side', () => {
    expect(compareGrid(2)).toEqual({ columns: 2, rows: 1 });
    expect(compareGrid(3)).toEqual({ columns: 3, rows: 1 });
  });
});
