// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { readStoredJson, readStoredText, removeStored, writeStoredJson, writeStoredText } from './pageStorage';

const KEY = 'folioforge2.test';
const failing = (message: string) => ({
  getItem: () => {
    throw new Error(message);
  },
  setItem: () => {
    throw new Error(message);
  },
  removeItem: () => {
    throw new Error(message);
  },
});

afterEach(() => localStorage.clear());

describe('page storage', () => {
  it('writes, reads and removes text and JSON in the page storage', () => {
    expect(writeStoredText(KEY, 'abc')).toBeNull();
    expect(readStoredText(KEY)).toBe('abc');
    expect(writeStoredJson(KEY, { a: [1, 2] })).toBeNull();
    expect(localStorage.getItem(KEY)).toBe('{"a":[1,2]}');
    expect(readStoredJson(KEY)).toEqual({ a: [1, 2] });
    removeStored(KEY);
    expect(readStoredText(KEY)).toBeNull();
    expect(readStoredJson(KEY)).toBeUndefined();
  });

  it.each([
    ['no storage', undefined],
    ['a storage that throws', failing('quota')],
  ])('treats %s as holding nothing', (_name, storage) => {
    expect(readStoredText(KEY, storage)).toBeNull();
    expect(readStoredJson(KEY, storage)).toBeUndefined();
    expect(() => removeStored(KEY, storage)).not.toThrow();
  });

  it('answers why a write failed instead of throwing', () => {
    expect(writeStoredText(KEY, 'x', failing('quota exceeded'))).toBe('quota exceeded');
    expect(writeStoredJson(KEY, [1], failing('quota exceeded'))).toBe('quota exceeded');
  });

  it('reads damaged JSON as nothing', () => {
    localStorage.setItem(KEY, '{not json');
    expect(readStoredJson(KEY)).toBeUndefined();
    expect(readStoredText(KEY)).toBe('{not json');
  });
});
