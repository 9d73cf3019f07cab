// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost } from '../host/memory';
import { useMissingItems } from '../album/missingItems';
import { useFonts } from '../shared/fontStore';
import { testRoot } from '../shared/testRoot';
import { HealthBanner } from './HealthBanner';

const host = installMemoryHost();
const view = testRoot();
const rows = () => [...view.container.querySelectorAll('.hb-row .hb-text')].map((e) => e.textContent);
const click = (el: Element | null) => act(async () => (el as HTMLElement).click());
const flush = () =>
  act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });

beforeEach(() => {
  host.reset();
  useMissingItems.getState().clear();
  useFonts.setState({ index: [] });
});

describe('the health banner', () => {
  it('is not there when nothing is missing', async () => {
    await view.render(<HealthBanner />);
    expect(view.container.querySelector('.health-banner')).toBeNull();
  });

  it('names the first three photos and four fonts, all of them in the tooltip', async () => {
    useMissingItems.setState({
      missingPhotos: ['/p/a.jpg', 'C:\\x\\b.jpg', '/p/c.jpg', '/p/d.jpg'],
      missingFonts: ['F1', 'F2', 'F3', 'F4'],
    });
    await view.render(<HealthBanner />);
    expect(rows()).toEqual([
      '4 ảnh bị thiếu (đã di chuyển, đổi tên hoặc xoá) — các khung để trống. a.jpg, b.jpg, c.jpg…',
      '4 font album này dùng chưa được cài — chữ đó rơi về font khác. F1, F2, F3, F4',
    ]);
    expect(view.container.querySelector('.hb-list')!.getAttribute('title')).toBe('a.jpg\nb.jpg\nc.jpg\nd.jpg');
  });

  it('stays hidden after its close button until what is missing changes', async () => {
    useMissingItems.setState({ missingPhotos: ['/p/a.jpg'] });
    await view.render(<HealthBanner />);
    await click(view.container.querySelector('.hb-x'));
    expect(view.container.querySelector('.health-banner')).toBeNull();
    await act(async () => useMissingItems.setState({ missingPhotos: ['/p/a.jpg', '/p/b.jpg'] }));
    expect(view.container.querySelector('.health-banner')).not.toBeNull();
  });

  it('disables the photo button while relinking', async () => {
    useMissingItems.setState({ missingPhotos: ['/p/a.jpg'], relinking: true });
    await view.render(<HealthBanner />);
    const button = view.container.querySelector<HTMLButtonElement>('.hb-btn.primary')!;
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe('Đang nối lại…');
  });

  it('says why the photos could not be looked for', async () => {
    useMissingItems.setState({ missingPhotos: ['/p/a.jpg'] });
    host.handle('plugin:dialog|open', () => {
      throw new Error('No folder dialog on this display');
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    try {
      await view.render(<HealthBanner />);
      await click(view.container.querySelector('.hb-btn.primary'));
      await flush();
      expect(alert.mock.calls).toEqual([['No folder dialog on this display']]);
    } finally {
      alert.mockRestore();
    }
  });

  it('keeps the font list when the rescan finds no fonts at all', async () => {
    useMissingItems.setState({ missingFonts: ['Gone'] });
    host.handle('load_fonts', () => []);
    host.handle('scan_font_folder', () => []);
    await view.render(<HealthBanner />);
    await click(view.container.querySelector('.hb-row .hb-btn'));
    await flush();
    expect(useMissingItems.getState().missingFonts).toEqual(['Gone']);
  });
});
