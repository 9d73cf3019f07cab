import { describe, expect, it } from 'vitest';
import { noticeBottom } from './noticeStack';

describe('the stack of toasts', () => {
  it('puts each toast one step above every shown toast below it', () => {
    expect(noticeBottom(true, true, false)).toBe(156);
    expect(noticeBottom(false, true, true)).toBe(156);
    expect(noticeBottom(false, false, false)).toBe(12);
  });
});
