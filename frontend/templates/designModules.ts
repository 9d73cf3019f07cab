// The two design modules load on first use: only applying a saved template
// needs them, so the page starts without them.

export const loadAlbumDesign = () => import('./albumDesign');
export const loadDesignFit = () => import('./designFit');
