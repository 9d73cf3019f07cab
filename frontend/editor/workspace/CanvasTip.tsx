// The "?" button of the canvas and the line of gestures it shows.
import { useState } from 'react';
import { translate } from '../../shared/translate';

const WORDS: [key: string, bold: boolean][] = [
  ['Click', true],
  ['to select ·', false],
  ['drag', true],
  ['to move ·', false],
  ['double-click', true],
  ['to crop ·', false],
  ['SPACE', true],
  ['to change layout ·', false],
  ['H', true],
  ['bleed/gutter', false],
];

export function CanvasTip() {
  const [open, setOpen] = useState(false);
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
          {WORDS.map(([key, bold], i) => {
            // The key names are not words of a language.
            const text = key === 'SPACE' || key === 'H' ? key : translate(key);
            return bold ? <b key={i}>{text} </b> : <span key={i}>{text} </span>;
          })}
        </div>
      )}
    </>
  );
}
