// The names of the page's own window events, one constant each.
export const KEYMAP_EVENT = 'folioforge:keymap';
export const UI_EVENT = 'folioforge:ui';
export const ZOOM100_EVENT = 'folioforge:zoom100';
export const BG_EDIT_EVENT = 'folioforge:bg-edit';
export const EDIT_TEXT_EVENT = 'folioforge:edit-text';
export const EDIT_TAB_EVENT = 'folioforge:edit-tab';
export const SAVE_TO_MINE_EVENT = 'folioforge:save-to-mine';
// Sent by the save-to-Mine dialog after a save, with {kind: "mine", cat}, so the library panel shows where the item went.
export const LIBRARY_TAB_EVENT = 'folioforge:library-tab';
export const NEW_PROJECT_EVENT = 'folioforge:new-project';
export const DROP_LAYOUT_EVENT = 'folioforge:drop-layout';
