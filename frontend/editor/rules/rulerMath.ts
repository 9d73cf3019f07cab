// Centimetre rulers along the stage and the guides pulled out of them: where
// the ticks and numbers go, and what a released guide does to the list.

export const RULER_PX = 18;
// Guides are fractions of the stage strictly inside this band; a guide dropped outside it goes.
const GUIDE_MIN = 0.004;
const GUIDE_MAX = 0.996;

export interface RulerGuideLists {
  v: number[];
  h: number[];
}

export type GuideAxis = 'v' | 'h';

// Centimetres between two numbers: fewer numbers as the centimetre gets smaller on screen.
const rulerLabelStep = (pxPerCm: number) => (pxPerCm >= 26 ? 1 : pxPerCm >= 13 ? 2 : 5);

// The numbered centimetres along a ruler of the given stage length, and where each stands (pixels from 0 cm).
export function rulerLabels(length: number, pxPerCm: number): { cm: number; at: number }[] {
  if (!(pxPerCm > 0) || !(length >= 0)) return [];
  const step = rulerLabelStep(pxPerCm);
  const whole = Math.floor(length / pxPerCm + 1e-9);
  const out: { cm: number; at: number }[] = [];
  for (let cm = 0; cm <= whole; cm += step) out.push({ cm, at: cm * pxPerCm });
  return out;
}

// Tick positions (pixels from 0 cm): a long tick every centimetre, a short one every half.
export function rulerTicks(length: number, pxPerCm: number): { major: number[]; minor: number[] } {
  if (!(pxPerCm > 0) || !(length >= 0)) return { major: [], minor: [] };
  const along = (every: number) => Array.from({ length: Math.floor(length / every + 1e-9) + 1 }, (_, i) => i * every);
  return { major: along(pxPerCm), minor: along(pxPerCm / 2) };
}

// A pointer position over the overlay as a fraction of the stage along one axis.
export const guideFraction = (pointer: number, overlayStart: number, offset: number, stageLength: number) =>
  stageLength > 0 ? (pointer - overlayStart - offset) / stageLength : NaN;

const inBand = (at: number) => at > GUIDE_MIN && at < GUIDE_MAX;

// The guides after a release: a new guide (index none) is added when it lands
// on the stage, else nothing; a moved guide takes its new place, or goes when
// it was dragged back onto the ruler.
export function releaseGuide(
  guides: RulerGuideLists,
  axis: GuideAxis,
  index: number | null,
  at: number,
): RulerGuideLists {
  const list = guides[axis];
  let next: number[];
  if (index === null) next = inBand(at) ? [...list, at] : list;
  else if (index < 0 || index >= list.length) next = list;
  else next = inBand(at) ? list.map((g, i) => (i === index ? at : g)) : list.filter((_, i) => i !== index);
  return next === list ? guides : { ...guides, [axis]: next };
}

export function removeGuide(guides: RulerGuideLists, axis: GuideAxis, index: number): RulerGuideLists {
  return { ...guides, [axis]: guides[axis].filter((_, i) => i !== index) };
}
