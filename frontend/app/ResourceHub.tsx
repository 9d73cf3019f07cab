import { readStoredText, writeStoredText } from '../shared/pageStorage';
import { useState } from 'react';
import { opener } from '../host';
import { translate } from '../shared/translate';

const HUB_STARTUP_KEY = 'folioforge2.hub.showOnStartup';

interface HubButton {
  label: string;
  link: string;
}
interface HubCard {
  id: string;
  tab: string;
  title: string;
  body: string;
  image: string;
  primary: HubButton;
  secondary?: HubButton;
  accent: boolean;
}

// Fixed Vietnamese content, not translated.
/** @internal Read by tests. */
export const HUB_CARDS: readonly HubCard[] = [
  {
    id: 'news',
    tab: 'MỚI CẬP NHẬT',
    title: 'Folio Forge',
    body: 'Tạo album cưới nhanh với kho layout, typo và element sẵn có.',
    image: '',
    primary: { label: 'Tìm hiểu thêm', link: '' },
    secondary: { label: 'Xem cập nhật', link: '' },
    accent: false,
  },
  {
    id: 'tutorials',
    tab: 'HƯỚNG DẪN',
    title: 'Hướng dẫn',
    body: 'Video hướng dẫn thiết kế album từ A đến Z.',
    image: '',
    primary: { label: 'Xem hướng dẫn', link: '' },
    accent: false,
  },
  {
    id: 'services',
    tab: 'DỊCH VỤ',
    title: 'Dịch vụ của chúng tôi',
    body: 'Thiết kế album, chỉnh sửa ảnh, in ấn — liên hệ để được tư vấn.',
    image: '',
    primary: { label: 'Liên hệ', link: '' },
    accent: false,
  },
  {
    id: 'shop',
    tab: 'MUA NGAY',
    title: 'Kho tài nguyên',
    body: 'Mua thêm gói layout / typo / element cao cấp.',
    image: '',
    primary: { label: 'Mua ngay', link: '' },
    accent: true,
  },
];

export const hubShownOnStartup = () => readStoredText(HUB_STARTUP_KEY) !== '0';

const setHubShownOnStartup = (on: boolean) => void writeStoredText(HUB_STARTUP_KEY, on ? '1' : '0');

function follow(link: string): void {
  if (!link) return;
  void opener.openUrl(link).catch(() => {});
}

export function ResourceHub({ onClose }: { onClose: () => void }) {
  const [active, setActive] = useState(HUB_CARDS[0].id);
  const [onStartup, setOnStartup] = useState(hubShownOnStartup);
  const card = HUB_CARDS.find((c) => c.id === active) ?? HUB_CARDS[0];
  return (
    <div className="hub-overlay" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="hub" role="dialog" aria-modal="true" aria-label={translate('Resource Hub')}>
        <div className="hub-head">
          <span>{translate('Resource Hub')}</span>
          <button type="button" className="hub-x" aria-label={translate('Close')} onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="hub-tabs">
          {HUB_CARDS.map((c) => (
            <button
              key={c.id}
              type="button"
              className={`hub-tab${c.id === active ? ' on' : ''}${c.accent ? ' accent' : ''}`}
              onClick={() => setActive(c.id)}
            >
              {c.tab}
            </button>
          ))}
        </div>
        <div
          className="hub-banner"
          style={card.image ? { backgroundImage: `url(${JSON.stringify(card.image)})` } : undefined}
        >
          <h2 className="hub-title">{card.title}</h2>
          <p className="hub-body">{card.body}</p>
          <div className="hub-actions">
            <button type="button" className="hub-primary" onClick={() => follow(card.primary.link)}>
              {card.primary.label}
            </button>
            {card.secondary && (
              <button type="button" className="hub-secondary" onClick={() => follow(card.secondary!.link)}>
                {card.secondary.label}
              </button>
            )}
          </div>
        </div>
        <div className="hub-foot">
          <label>
            <input
              type="checkbox"
              checked={onStartup}
              onChange={(e) => {
                setOnStartup(e.target.checked);
                setHubShownOnStartup(e.target.checked);
              }}
            />
            {translate('Show when the app opens')}
          </label>
          <button type="button" onClick={onClose}>
            {translate('Close')}
          </button>
        </div>
      </div>
    </div>
  );
}
