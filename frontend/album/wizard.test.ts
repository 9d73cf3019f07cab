// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { useAlbum } from './store';
import { saveCustomDefaults } from './settings';
import { DEFAULT_SETTINGS } from './model';
import {
  customSizeId,
  initialWizardForm,
  sizePreview,
  withCustom,
  withUnit,
  wizardRequest,
  type WizardForm,
} from './wizard';

const form = (over: Partial<WizardForm> = {}): WizardForm => ({ ...initialWizardForm(), ...over });

afterEach(() => localStorage.clear());

describe('new-album wizard', () => {
  it.each([
    [{ spreadW: '60', spreadH: '30' }, '30x30'],
    [{ spreadW: '19', spreadH: '30' }, null],
    [{ spreadW: '200', spreadH: '100' }, '100x100'],
    [{ spreadW: '201', spreadH: '100' }, null],
    [{ spreadW: '23.62', spreadH: '11.81', unit: 'in' as const }, '30x30'],
    [{ spreadW: 'abc', spreadH: '30' }, null],
  ])('turns the custom spread %o into the page size %s', (fields, size) => {
    expect(customSizeId({ ...form(), ...fields })).toBe(size);
  });

  it('converts the custom fields when the unit changes, leaving text that is not a number', () => {
    expect(withUnit(form({ custom: true }), 'in')).toMatchObject({ unit: 'in', spreadW: '23.62', spreadH: '11.81' });
    expect(withUnit(form({ custom: true }), 'px')).toMatchObject({ spreadW: '7086.61' });
    expect(withUnit(form({ custom: true, spreadW: 'wide' }), 'in').spreadW).toBe('wide');
  });

  it('brings the saved custom defaults with a custom size and the factory ones without, keeping the background', () => {
    saveCustomDefaults({ ...DEFAULT_SETTINGS, dpi: 600, gapPt: 3, layoutSource: 'kalemo' });
    const custom = withCustom(form({ background: '#112233', gap: '40' }), true);
    expect(custom).toMatchObject({ custom: true, dpi: 600, gap: '3', layoutSource: 'kalemo', background: '#112233' });
    expect(withCustom(custom, false)).toMatchObject({ dpi: 300, gap: '8', layoutSource: 'all', background: '#112233' });
  });

  it.each([
    [{ spreads: '0' }, 1],
    [{ spreads: '75' }, 50],
    [{ spreads: 'x' }, 1],
    [{ spreads: '12' }, 12],
  ])('clamps the spread count %o to %d', (fields, count) => {
    expect(wizardRequest(form(fields))!.count).toBe(count);
  });

  it('asks for the album the form describes, with clamped decoration settings', () => {
    const request = wizardRequest(
      form({
        name: 'Cưới Lan',
        trim: '45',
        safe: '-2',
        gap: '',
        border: '12',
        borderColor: '#000000',
        background: '#f0e0d0',
        layoutSource: 'basic',
      }),
    )!;
    expect(request).toEqual({
      name: 'Cưới Lan',
      size: '25x35',
      count: 10,
      options: {
        settings: {
          dpi: 300,
          trimMm: 30,
          safeMm: 0,
          borderPt: 12,
          gapPt: 0,
          borderColor: '#000000',
          layoutSource: 'basic',
        },
        bgColor: '#f0e0d0',
      },
    });
    expect(wizardRequest(form({ custom: true, spreadW: '10' }))).toBeNull();
  });

  it('gives an album with a cover and the chosen spreads, or none for a single-page size', () => {
    const { size, count, options } = wizardRequest(form({ spreads: '10', background: '#eeeeee' }))!;
    useAlbum.getState().createAlbum(size, count, options);
    let album = useAlbum.getState();
    expect(album.size).toBe('25x35');
    expect(album.spreads).toHaveLength(11);
    expect(album.spreads[0].isCover).toBe(true);
    expect(album.bgColor).toBe('#eeeeee');
    expect(album.settings).toEqual(options.settings);
    const social = wizardRequest(form({ size: '1080x1350px', spreads: '3' }))!;
    useAlbum.getState().createAlbum(social.size, social.count, social.options);
    album = useAlbum.getState();
    expect(album.spreads).toHaveLength(3);
    expect(album.spreads.some((s) => s.isCover)).toBe(false);
  });

  it('previews print spreads as two pages and social sizes as one', () => {
    expect(sizePreview('25x35')).toMatchObject({ spine: true, note: { w: '50.0', h: '35.0' } });
    expect(sizePreview('1080x1350px')).toMatchObject({ spine: false, aspect: 0.8 });
    expect(sizePreview(null).aspect).toBe(1);
  });
});
