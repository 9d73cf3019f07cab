import { describe, expect, it } from 'vitest';
import type { TextEdit } from '../album/model';
import type { TemplateText } from '../templates';
import { templateTextWays, type TemplateTextWay, type TextModes } from './templateTextWay';

const PLAIN: TemplateText = { x: 0.1, y: 0.1, w: 0.4, h: 0.1, content: 'Summer', font: 'Lora' };
const PICTURED: TemplateText = {
  ...PLAIN,
  img: { x: 0.1, y: 0.1, w: 0.4, h: 0.1 },
  imgSrc: 'data:image/png;base64,AA',
};
const ROTATED: TemplateText = { ...PLAIN, rotDeg: 90 };

// Plates carry the texts, no background photo, not every text has a picture.
const BAKED_PLATE: TextModes = { liveTexts: false, hiresBg: false, platesShowTexts: true, allBaked: false };
const ALL_BAKED: TextModes = { ...BAKED_PLATE, allBaked: true };
// A background photo hides the plates' texts.
const BG_PHOTO: TextModes = { ...BAKED_PLATE, platesShowTexts: false };
const NO_PLATES: TextModes = { liveTexts: true, hiresBg: false, platesShowTexts: false, allBaked: false };
const HIRES: TextModes = { liveTexts: true, hiresBg: true, platesShowTexts: false, allBaked: false };

const moved: TextEdit = { dx: 0.05 };
const recoloured: TextEdit = { color: '#ff0000' };
const reworded: TextEdit = { content: 'Winter' };
const deleted: TextEdit = { deleted: true };
const stretched: TextEdit = { scaleX: 1.5 };

type Row = [string, TextModes, TemplateText, TextEdit | undefined, boolean, boolean, TemplateTextWay[]];

// [case, modes, text, edit, under a photo, font missing, ways]
const ROWS: Row[] = [
  ['unedited text on a plate that shows it', BAKED_PLATE, PLAIN, undefined, false, false, ['inPlate']],
  ['unedited text under a photo', BAKED_PLATE, PLAIN, undefined, true, false, ['live']],
  ['unedited text with a background photo', BG_PHOTO, PLAIN, undefined, false, false, ['inPlate']],
  ['moved text on a plate', BAKED_PLATE, PLAIN, moved, false, false, ['cutFromPlate', 'live']],
  ['moved text with a background photo', BG_PHOTO, PLAIN, moved, false, false, ['live']],
  ['moved rotated text cannot be cut', BAKED_PLATE, ROTATED, moved, false, false, ['live']],
  ['recoloured text is not cut from the plate', BAKED_PLATE, PLAIN, recoloured, false, false, ['live']],
  ['reworded text is drawn live', BAKED_PLATE, PLAIN, reworded, false, false, ['live']],
  ['deleted text draws nothing', BAKED_PLATE, PLAIN, deleted, false, false, ['deleted']],
  ['all baked: the picture first', ALL_BAKED, PICTURED, undefined, false, false, ['image', 'live']],
  ['all baked, recoloured: the tinted picture', ALL_BAKED, PICTURED, recoloured, false, false, ['image', 'live']],
  [
    'all baked, moved: picture, then cut-out',
    ALL_BAKED,
    PICTURED,
    moved,
    false,
    false,
    ['image', 'cutFromPlate', 'live'],
  ],
  ['all baked, deleted: no picture', ALL_BAKED, PICTURED, deleted, false, false, ['deleted']],
  ['no plates: live even with a picture', NO_PLATES, PICTURED, undefined, false, false, ['live']],
  ['hi-res, font installed: the picture', HIRES, PICTURED, undefined, false, false, ['image', 'live']],
  [
    'hi-res, font missing, moved: picture, then cut-out',
    HIRES,
    PICTURED,
    moved,
    false,
    true,
    ['image', 'missingFontPicture', 'live'],
  ],
  ['hi-res, font missing, recoloured: tinted picture', HIRES, PICTURED, recoloured, false, true, ['image', 'live']],
  ['hi-res, reworded: live', HIRES, PICTURED, reworded, false, true, ['live']],
  [
    'hi-res, font missing, no picture: cut from the crop source',
    HIRES,
    PLAIN,
    undefined,
    false,
    true,
    ['missingFontPicture', 'live'],
  ],
  [
    'hi-res, font missing, stretched: still simple',
    HIRES,
    PLAIN,
    stretched,
    false,
    true,
    ['missingFontPicture', 'live'],
  ],
  ['hi-res, font installed, stretched: live', HIRES, PLAIN, stretched, false, false, ['live']],
];

describe('templateTextWays', () => {
  it.each(ROWS)('%s', (_, modes, text, edit, underPhoto, fontMissing, ways) => {
    expect(templateTextWays(modes, { text, edit, underPhoto, fontMissing })).toEqual(ways);
  });
});
