// The window's toasts stack up from its bottom edge in a fixed order: the
// import's progress, the store's download, the export, then the store's notice.
const BOTTOM_PX = 12;
const STEP_PX = 72;

// How far above the window's bottom a toast sits, given which of the ones below it are shown.
export const noticeBottom = (importShown: boolean, packShown: boolean, exportShown: boolean) =>
  BOTTOM_PX + STEP_PX * [importShown, packShown, exportShown].filter(Boolean).length;
