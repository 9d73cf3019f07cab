import { describe, expect, it } from 'vitest';
import { acceptBox, handleRules, type HandledNode } from './nodeHandles';

describe('handle rules of the content nodes', () => {
  it.each<[string, HandledNode, number, boolean, number, number]>([
    ['an added plain text with width resizing', { kind: 'text', resizeWidth: true, mode: 'plain' }, 6, true, 8, 6],
    ['an arc text', { kind: 'text', resizeWidth: true, mode: 'arc' }, 4, false, 8, 6],
    ['a plain template text drawn live', { kind: 'text', resizeWidth: false, mode: 'plain' }, 8, false, 8, 6],
    ['a rich text', { kind: 'text', resizeWidth: false, mode: 'rich' }, 4, false, 8, 6],
    ['a template text picture', { kind: 'templateText' }, 4, true, 8, 6],
    ['a typo', { kind: 'typo' }, 4, true, 12, 10],
    ['a picture element', { kind: 'picture' }, 4, true, 10, 10],
    ['a vector shape', { kind: 'vector' }, 8, false, 10, 10],
  ])('%s', (_name, node, anchors, keepRatio, minW, minH) => {
    const rules = handleRules(node);
    expect(rules.anchors).toHaveLength(anchors);
    expect(rules).toMatchObject({ keepRatio, minW, minH, rotate: true, resize: true });
  });

  it('takes rotating and resizing away while the position is locked', () => {
    expect(handleRules({ kind: 'typo' }, true)).toMatchObject({ rotate: false, resize: false });
  });

  it('keeps the previous box when a resize goes below the smallest', () => {
    const rules = handleRules({ kind: 'typo' });
    const before = { width: 40, height: 20 };
    expect(acceptBox(rules, before, { width: 11, height: 20 })).toBe(before);
    expect(acceptBox(rules, before, { width: 30, height: 9 })).toBe(before);
    const after = { width: 12, height: 10 };
    expect(acceptBox(rules, before, after)).toBe(after);
  });
});
