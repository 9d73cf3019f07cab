// The one door to the template catalogue for the album and the editor, so the
// pure code can be tested against fixture templates.
export { getTemplate, isSinglePageSize, parseSizeCm, spreadCmFor } from '../templates';
