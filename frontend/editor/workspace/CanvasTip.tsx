// The "?" button of the canvas and the line of gestures it shows.
import { useState } from 'react';
import { keyHint, useActionKeys } from '../../shared/actions/keymap';
import type { ActionId } from '../../shared/actions/registry';
import { translate } from '../../shared/translate';

// A word of the tip: a text to translate, or the key of an action.
type Word = [text: string, bold: boolean] | [text: null, bold: boolean, action: ActionId];

const WORDS: Word[] = [
  ['Click', true],
  ['to select ·', false],
  ['drag', true],
  ['to move ·', false],
  ['double-click', true],
  ['to crop ·', false],
  ['SPACE', true],
  ['to change layout ·', false],
  [null, true, 'toggleBleed'],
  ['bleed/gutter', false],
];

export function CanvasTip() {
  const [open, setOpen] = useState(false);
  useActionKeys();
  return (
    <>
      <button
        type="button"
        className="canvas-tip-btn"
        title={translate('Shortcuts & gestures')}
        onClick={() => setOpen((o) => !o)}
      >
        ?
      </button>
      {open && (
        <div className="canvas-tip" onClick={() => setOpen(false)}>
          {WORDS.map(([word, bold, action], i) => {
            // The key names are not words of a language.
            const text = word === null ? keyHint(action) : word === 'SPACE' ? word : translate(word);
            return bold ? <b key={i}>{text} </b> : <span key={i}>{text} </span>;
          })}
        </div>
      )}
    </>
  );
}
