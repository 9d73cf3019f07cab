// Automatic design of the whole album: the photos the user chose run through
// the design engine over the album size's templates, and every plan becomes a
// new spread. A leading cover stays in front; every other spread is replaced.
import {
  designByDensity,
  designBySpreads,
  setPreferredSource,
  type Grouping,
  type RandomSource,
  type ReuseLevel,
  type SpreadPlan,
} from '../templates';
import type { AlbumResult, AlbumState } from './albumState';
import type { LayoutSource } from './model';
import { blankSpread, gapPtToMargin } from './spreads';
import { CLEAR_SELECTION, designCandidates, type FillOptions } from './spreadActions';

export interface AutoDesignOptions extends FillOptions {
  /** A wanted spread count; 0 or none designs by the album's density instead. */
  spreads?: number;
  range?: readonly [number, number];
  reuse?: ReuseLevel;
  layoutSource?: LayoutSource;
  grouping?: Grouping;
  starsHero?: boolean;
  fullBleedPct?: number;
  /** Where the engine's random choices come from; Math.random when not given. */
  random?: RandomSource;
}

/** What a run did, for the notice the caller shows. */
export interface AutoDesignOutcome {
  /** New spreads made; 0 when the album stayed as it was. */
  spreads: number;
  /** Photos that took part. */
  photos: number;
  /** Photos that found no slot. */
  left: number;
  /** True when the album size offers no layout template at all. */
  noTemplate: boolean;
}

export interface AutoDesignRun {
  result: AlbumResult;
  outcome: AutoDesignOutcome | null;
}

const ratingsOf = (s: Pick<AlbumState, 'photoMeta'>): Record<string, number> => {
  const ratings: Record<string, number> = {};
  for (const [id, meta] of Object.entries(s.photoMeta)) if (meta?.rating) ratings[id] = meta.rating;
  return ratings;
};

function plansFor(s: AlbumState, size: string, photos: AlbumState['images'], options: AutoDesignOptions): SpreadPlan[] {
  const common = { order: options.order, ratings: ratingsOf(s), random: options.random, starsHero: options.starsHero };
  if (options.spreads) {
    return designBySpreads(size, photos, {
      ...common,
      spreads: options.spreads,
      range: options.range ?? [1, 8],
      reuse: options.reuse,
      grouping: options.grouping,
    });
  }
  return designByDensity(size, photos, {
    ...common,
    density: s.density,
    fullBleedPct: options.fullBleedPct,
  });
}

export function autoDesignRun(s: AlbumState, options: AutoDesignOptions = {}): AutoDesignRun {
  const size = s.size;
  if (!size || s.images.length === 0) return { result: null, outcome: null };
  const photos = designCandidates(s, options.source);
  if (photos.length === 0) return { result: null, outcome: null };
  if (options.layoutSource) setPreferredSource(options.layoutSource);
  const plans = plansFor(s, size, photos, options);
  const placed = new Set(plans.flatMap((plan) => plan.imageIds.filter((id) => !!id))).size;
  const outcome = { spreads: plans.length, photos: photos.length, left: photos.length - placed, noTemplate: false };
  if (plans.length === 0) return { result: null, outcome: { ...outcome, noTemplate: true } };

  const margin = gapPtToMargin(s.settings.gapPt, size);
  const designed = plans.map((plan) => ({
    ...blankSpread(margin),
    templateId: plan.templateId,
    imageIds: plan.imageIds,
  }));
  const cover = s.spreads[0]?.isCover ? [s.spreads[0]] : [];
  const result: AlbumResult = {
    spreads: [...cover, ...designed],
    currentIndex: cover.length,
    ...CLEAR_SELECTION,
    multiSel: [],
    previewTemplateId: null,
  };
  return { result, outcome };
}
