import { dialog } from '../host';

// The native picker for one folder; null when dismissed or when it answers
// anything but a single path.
export async function pickFolder(): Promise<string | null> {
  const chosen = await dialog.open({ directory: true, multiple: false });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}
