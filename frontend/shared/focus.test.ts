// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { isEditableTarget, isKeyForFocusedControl, isModalOpen } from './focus';

function el(html: string): Element {
  const host = document.createElement('div');
  host.innerHTML = html;
  return host.firstElementChild!;
}

describe('focus tests', () => {
  it.each([
    ['<input>', true],
    ['<input type="text">', true],
    ['<input type="search">', true],
    ['<input type="checkbox">', false],
    ['<input type="CHECKBOX">', false],
    ['<input type="range">', false],
    ['<textarea></textarea>', true],
    ['<select></select>', true],
    ['<div contenteditable="true"></div>', true],
    ['<div contenteditable="false"></div>', false],
    ['<button></button>', false],
    ['<div></div>', false],
  ])('isEditableTarget(%s) is %s', (html, editable) => {
    expect(isEditableTarget(el(html))).toBe(editable);
  });

  it('is false for nothing and for targets without a tag', () => {
    expect(isEditableTarget(null)).toBe(false);
    expect(isEditableTarget(undefined)).toBe(false);
    expect(isEditableTarget(window)).toBe(false);
  });

  it.each([
    ['<input type="range">', 'ArrowDown', true],
    ['<input type="range">', 'a', false],
    ['<input type="checkbox">', ' ', true],
    ['<input type="checkbox">', 'PageUp', true],
    ['<input type="checkbox">', 'Enter', false],
    ['<button></button>', 'Enter', true],
    ['<button></button>', ' ', true],
    ['<button></button>', 'ArrowLeft', false],
    ['<input>', 'a', true],
    ['<div></div>', ' ', false],
  ])('isKeyForFocusedControl(%s, %j) is %s', (html, key, taken) => {
    expect(isKeyForFocusedControl(el(html), key)).toBe(taken);
  });

  it('sees an open modal by its overlay', () => {
    expect(isModalOpen()).toBe(false);
    const overlay = document.createElement('div');
    overlay.className = 'modal-overlay';
    document.body.append(overlay);
    expect(isModalOpen()).toBe(true);
    overlay.remove();
  });
});
