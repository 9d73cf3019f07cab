import { useEffect, useState } from 'react';
import {
  actionLabel,
  comboConflict,
  comboOf,
  currentKeymap,
  defaultKeymap,
  formatCombo,
  saveKeymap,
  shortcutActions,
  useActionKeys,
  type Keymap,
} from '../shared/actions/keymap';
import type { ActionId } from '../shared/actions/registry';
import { readSwapSides, toggleSwapSides } from './panelPrefs';
import { translate } from '../shared/translate';
import { UI_EVENT } from '../shared/events';

export function InterfaceSettings() {
  const [swapped, setSwapped] = useState(readSwapSides);
  useEffect(() => {
    const reread = () => setSwapped(readSwapSides());
    window.addEventListener(UI_EVENT, reread);
    return () => window.removeEventListener(UI_EVENT, reread);
  }, []);
  return (
    <section className="settings-section">
      <h3>{translate('Interface')}</h3>
      <label className="check">
        <input type="checkbox" checked={swapped} onChange={(e) => e.target.checked !== swapped && toggleSwapSides()} />
        {translate('Swap side panels (library on the right, editor on the left)')}
      </label>
    </section>
  );
}

export function ShortcutEditor() {
  useActionKeys();
  const map: Keymap = currentKeymap();
  const [capturing, setCapturing] = useState<ActionId | null>(null);
  const [message, setMessage] = useState('');

  useEffect(() => {
    if (!capturing) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.key === 'Escape') {
        setCapturing(null);
        return;
      }
      const combo = comboOf(e);
      if (!combo) return;
      const map = currentKeymap();
      const conflict = map[capturing] === combo ? null : comboConflict(map, capturing, combo);
      if (conflict) {
        setMessage(conflict);
        return;
      }
      saveKeymap({ ...map, [capturing]: combo });
      setCapturing(null);
      setMessage('');
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [capturing]);

  return (
    <section className="settings-section shortcut-editor">
      <h3>{translate('Keyboard shortcuts')}</h3>
      <p className="hint">{translate('Click a shortcut, then press the new key combination. Press Esc to cancel.')}</p>
      <div className="shortcut-rows">
        {shortcutActions().map((a) => (
          <div className="shortcut-row" key={a.id}>
            <span>{actionLabel(a.id)}</span>
            <button
              type="button"
              className={`keycap${capturing === a.id ? ' capturing' : ''}`}
              data-action={a.id}
              title={translate('Click, then press a key combination')}
              onClick={() => {
                setMessage('');
                setCapturing((c) => (c === a.id ? null : a.id));
              }}
            >
              {capturing === a.id ? translate('Press a key…') : formatCombo(map[a.id])}
            </button>
          </div>
        ))}
      </div>
      {message && <p className="warning">{message}</p>}
      <p className="hint">{translate('Copy/Paste, Select all, Group, zoom and arrow-nudge stay fixed.')}</p>
      <button
        type="button"
        className="btn"
        onClick={() => {
          saveKeymap(defaultKeymap());
          setCapturing(null);
          setMessage('');
        }}
      >
        {translate('Reset to defaults')}
      </button>
    </section>
  );
}
