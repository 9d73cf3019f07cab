// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { installMemoryHost } from '../host/memory';
import { declaredProviderHooks, unsetProviderHooks } from '../shared/providers';

describe('the wiring of the page', () => {
  it('leaves no provider hook unset once the page has started', async () => {
    installMemoryHost();
    // The page's entry point, as the program loads it.
    await import('./main');
    expect(declaredProviderHooks()).toEqual(
      expect.arrayContaining([
        'textSnapshotMaker',
        'libraryRatios',
        'albumNotifier',
        'customLayoutsFailureHandler',
        'openExtras',
      ]),
    );
    expect(unsetProviderHooks()).toEqual([]);
    // Loading the whole page graph takes a while in jsdom.
  }, 60_000);
});
