// The template catalogue and model: the names other parts of the page import.

export * from './model';
export * from './sizes';
export * from './costs';
export * from './registry';
export * from './lookup';
export * from './autoDesign';
export * from './letterbox';
export { loadAlbumDesign, loadDesignFit } from './designModules';
