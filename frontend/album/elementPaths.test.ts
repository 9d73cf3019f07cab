import { describe, expect, it } from 'vitest';
import { templateElementPath, withTemplateElementPaths } from './elementPaths';
import { testSpread } from './testSpreads';

const TEMPLATE = '/lib/Cưới/Lan.kqmau';
const ROOTS = ['/home/u/Mine', '/packs/element/'];

describe("a template's element files", () => {
  it.each([
    ['beside the template', '/lib/Cưới/Lan.assets/star.png', '/lib/Cưới/Lan.assets/star.png'],
    ['relative to the template', 'Lan.assets/star.svg', '/lib/Cưới/Lan.assets/star.svg'],
    ['in Mine', '/home/u/Mine/element/.layers/x/3.png', '/home/u/Mine/element/.layers/x/3.png'],
    ['in a pack folder', '/packs/element/Hoa/rose.webp', '/packs/element/Hoa/rose.webp'],
    ['elsewhere on the machine', '/home/u/Pictures/star.png', null],
    ['climbing out of the folder', '/lib/Cưới/../../home/u/star.png', null],
    ['climbing out relatively', '../../home/u/star.png', null],
    ['beside a root of the same beginning', '/home/u/Mine2/star.png', null],
    ['no element image', '/lib/Cưới/Lan.assets/id_rsa', null],
    ['a folder', '/lib/Cưới/', null],
  ])('%s: %s is %s', (_, path, kept) => {
    expect(templateElementPath(path, TEMPLATE, ROOTS)).toBe(kept);
  });

  it('drops a refused file from its element and resolves a relative one', () => {
    const spread = testSpread('t', {
      elements: [
        { id: 'a', elementId: 'pack/rose', x: 0, y: 0, w: 0.1, srcPath: '/etc/passwd.png' },
        { id: 'b', elementId: '', x: 0, y: 0, w: 0.1, srcPath: 'Lan.assets/b.png' },
        { id: 'c', elementId: 'pack/leaf', x: 0, y: 0, w: 0.1 },
      ],
    } as never);
    const [checked] = withTemplateElementPaths([spread], TEMPLATE, ROOTS);
    expect(checked.elements).toEqual([
      { id: 'a', elementId: 'pack/rose', x: 0, y: 0, w: 0.1 },
      { id: 'b', elementId: '', x: 0, y: 0, w: 0.1, srcPath: '/lib/Cưới/Lan.assets/b.png' },
      { id: 'c', elementId: 'pack/leaf', x: 0, y: 0, w: 0.1 },
    ]);
  });
});
