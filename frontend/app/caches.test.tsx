// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost } from '../host/memory';
import { testRoot } from '../shared/testRoot';
import { SAMPLED_IMAGES_MAX, sampleImageColor } from '../render/sampleColor';
import { CacheSettings } from './CacheSettings';
import { cacheInfo, clearAllCaches, formatCacheSize } from './caches';

const host = installMemoryHost();
const view = testRoot();
const flush = () =>
  act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });

beforeEach(() => {
  host.reset();
  host.handle('release_export_cache', () => 0);
  host.handle('scan_design_library', () => []);
});

describe('cache sizes', () => {
  it.each([
    [0, '0 KB'],
    [1536, '2 KB'],
    [5_242_880, '5 MB'],
    [1_610_612_736, '1.5 GB'],
    [1_073_741_823, '1024 MB'],
  ])('%s bytes read %s', (bytes, text) => expect(formatCacheSize(bytes)).toBe(text));

  it('counts a failed question or clearing as nothing', async () => {
    host.handle('cache_info', () => {
      throw new Error('gone');
    });
    host.handle('clear_cache', () => {
      throw new Error('gone');
    });
    expect(await cacheInfo()).toEqual({ bytes: 0, files: 0 });
    expect(await clearAllCaches()).toEqual({ bytes: 0, files: 0 });
  });

  it('reads a sampled image again after clearing, and keeps only the last few read', async () => {
    host.handle('clear_cache', () => ({ bytes: 0, files: 0 }));
    const loads: string[] = [];
    // Each image the sampler reads fails at once: what counts is how often it reads one.
    class CountingImage {
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(url: string) {
        loads.push(url);
        queueMicrotask(() => this.onerror?.());
      }
    }
    vi.stubGlobal('Image', CountingImage);
    try {
      const sample = (url: string) => sampleImageColor(url, 0.1, 0.1, 0.2, 0.2);
      await sample('data:plate-1');
      await sample('data:plate-1');
      expect(loads).toEqual(['data:plate-1']);
      await clearAllCaches();
      await sample('data:plate-1');
      expect(loads).toEqual(['data:plate-1', 'data:plate-1']);

      loads.length = 0;
      for (let i = 0; i <= SAMPLED_IMAGES_MAX; i++) await sample(`data:page-${i}`);
      await sample(`data:page-${SAMPLED_IMAGES_MAX}`);
      expect(loads).toHaveLength(SAMPLED_IMAGES_MAX + 1);
      // The first one read is the one let go.
      await sample('data:page-0');
      expect(loads).toHaveLength(SAMPLED_IMAGES_MAX + 2);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('lists Mine again after clearing, its thumbnails having gone with the caches', async () => {
    localStorage.setItem('folioforge2.userLibrary', '/m');
    host.handle('clear_cache', () => ({ bytes: 0, files: 0 }));
    host.handle('scan_layout_library', () => []);
    host.handle('scan_element_folder', () => []);
    await clearAllCaches();
    localStorage.clear();
    const cleared = host.calls.findIndex((c) => c.cmd === 'clear_cache');
    const rescan = host.calls.findIndex((c) => c.cmd === 'scan_element_folder');
    expect(cleared).toBeGreaterThanOrEqual(0);
    expect(rescan).toBeGreaterThan(cleared);
  });
});

describe('the cache tab', () => {
  it('measures, clears, shows what was freed and measures again', async () => {
    let held = 5_242_880;
    host.handle('cache_info', () => ({ bytes: held, files: 3 }));
    host.handle('clear_cache', () => {
      const freed = held;
      held = 0;
      return { bytes: freed, files: 3 };
    });
    await view.render(<CacheSettings />);
    const figure = () => view.container.querySelector('[data-testid="cache-figure"]')!.textContent;
    await flush();
    expect(figure()).toBe('5 MB ảnh xem trước và ảnh đệm');
    await act(async () => view.container.querySelector<HTMLButtonElement>('button')!.click());
    await flush();
    expect(figure()).toBe('Đã giải phóng 5 MB.');
    expect(host.calls.filter((c) => c.cmd === 'cache_info')).toHaveLength(2);
    expect(host.calls.map((c) => c.cmd)).toContain('release_export_cache');
  });

  it('lists the saved designs and then Mine again once the disk caches are cleared', async () => {
    localStorage.setItem('folioforge2.designLibrary', '/home/u/Designs');
    localStorage.setItem('folioforge2.userLibrary', '/home/u/Mine');
    host.handle('clear_cache', () => ({ bytes: 10, files: 1 }));
    host.handle('scan_layout_library', () => []);
    host.handle('scan_element_folder', () => []);
    await clearAllCaches();
    const order = host.calls
      .map((c) => `${c.cmd} ${String(c.args.root ?? '')}`)
      .filter((c) => !c.startsWith('release'));
    expect(order[0]).toBe('clear_cache ');
    expect(order[1]).toBe('scan_design_library /home/u/Designs');
    // Mine's own lists, each of its folders scanned anew.
    expect(order.slice(2).every((c) => c.includes('/home/u/Mine'))).toBe(true);
    expect(order.slice(2).length).toBeGreaterThan(0);
    localStorage.clear();
  });
});
