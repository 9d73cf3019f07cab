// Data types of the page's own drags between its parts; values are text.

// One or more photo ids joined by ",".
export const MIME_IMAGE_ID = 'application/x-image-id';
import { DROP_LAYOUT_EVENT } from './events';
export const MIME_TYPO_ID = 'application/x-typo-id';
// The path of a saved page-template file.
export const MIME_PAGE_TEMPLATE = 'application/x-page-template';
export const MIME_LAYOUT_ID = 'application/x-layout-id';
export const MIME_ELEMENT_ID = 'application/x-element-id';

// A layout id dropped on the canvas, re-sent for the library panel to apply.

export function dispatchDropLayout(layoutId: string, target: EventTarget = window): void {
  target.dispatchEvent(new CustomEvent<string>(DROP_LAYOUT_EVENT, { detail: layoutId }));
}

export const joinImageIds = (ids: readonly string[]) => ids.join(',');
export const splitImageIds = (value: string) => value.split(',').filter((id) => id !== '');
