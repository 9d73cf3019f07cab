import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
import type { AddedText, Spread } from '../album/model';
import { clearFixtureTemplates, registerFixtureTemplate } from '../album/testCatalog';
import { testSpread } from '../album/testSpreads';
import type { TemplateGeometry } from '../album/templateTypes';
import { paintPlan } from './paintPlan';
import { paintSceneOf } from './paintScene';

const template: TemplateGeometry = {
  id: 'two',
  size: '*',
  ratioWH: 2,
  slots: [
    { x: 0, y: 0, w: 0.5, h: 1 },
    { x: 0.5, y: 0, w: 0.5, h: 1 },
  ],
  texts: [{ x: 0.6, y: 0.1, w: 0.3, h: 0.1, content: 'Title' }],
  fg: 'fg.png',
};

const added = (id: string, x: number): AddedText => ({
  id,
  content: 'hello',
  font: '',
  color: '#000',
  sizeFrac: 0.05,
  align: 'center',
  valign: 'top',
  tracking: 0,
  lineHeight: 1.12,
  caps: 'none',
  opacity: 1,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x,
  y: 0.2,
  boxW: 0.1,
});

beforeEach(() => {
  clearFixtureTemplates();
  registerFixtureTemplate(template);
});

const planOf = (spread: Spread) =>
  paintPlan(paintSceneOf({ spread, size: null, template, W: 400, H: 200, bgColor: '#fff' })).map((it) =>
    it.kind === 'layer' ? it.key : it.kind === 'plate' ? `${it.plate}${it.holes.length ? '+holes' : ''}` : it.kind,
  );

describe('the paint scene of a spread', () => {
  it.each<[string, Partial<Spread>, string[]]>([
    ['default order', { imageIds: ['p1', 'p2'] }, ['background', 's0', 's1', 'fg', 't0']],
    [
      'an added text ordered below a filled frame it overlaps stays under the foreground plate',
      { imageIds: ['p1', ''], addedTexts: [added('a', 0.1), added('b', 0.7)], zOrder: ['aa', 's0', 's1', 't0', 'ab'] },
      ['background', 'aa', 's0', 's1', 'fg', 't0', 'ab'],
    ],
    [
      'below an empty frame it is painted above the plate',
      { imageIds: ['', ''], addedTexts: [added('a', 0.1)], zOrder: ['aa', 's0', 's1', 't0'] },
      ['background', 's0', 's1', 'fg', 'aa', 't0'],
    ],
    [
      'a hidden frame and a deleted one paint nothing',
      { imageIds: ['p1', 'p2'], hidden: ['s1'], deletedSlots: [0] },
      ['background', 'fg', 't0'],
    ],
    [
      'a background photo replaces the plate picture but keeps the foreground plate',
      { imageIds: ['p1', 'p2'], bgImageId: 'p3' },
      ['background', 'bgPhoto', 's0', 's1', 'fg', 't0'],
    ],
  ])('%s', (_, over, expected) => {
    expect(planOf(testSpread('A', { templateId: 'two', ...over }))).toEqual(expected);
  });

  it('counts an empty text edit as touched, so its foreground ink is cut out', () => {
    const spread = testSpread('A', { templateId: 'two', imageIds: ['p1', 'p2'], textEdits: { 0: {} } });
    const ink = { fg: { box: { x: 0.6, y: 0.1, w: 0.3, h: 0.1 } } };
    const scene = paintSceneOf({ spread, size: null, template, W: 400, H: 200, bgColor: '#fff', inks: [ink] });
    expect(scene.texts[0].touched).toBe(true);
    expect(paintPlan(scene).find((it) => it.kind === 'plate')).toMatchObject({ holes: [{ x: 237, y: 17 }] });
  });
});
