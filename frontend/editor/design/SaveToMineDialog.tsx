// Saving into the user's own library: the current page (or every designed
// page) as a layout, the selected layers as a typo, or one element as an
// element. Opened from the layout bar and the canvas menus, which send the
// save event, and from the library panel bound to one target.
import { useEffect, useRef, useState } from 'react';
import { prettySub } from '../../library/mineNames';
import { useSaveToMineDialog, type SaveToMineQuick } from '../../library/saveToMineDialogStore';
import {
  chooseUserRoot,
  defaultLayoutSub,
  designedPageCount,
  LAYOUT_SUBS,
  mineChoices,
  saveAllPagesToMine,
  saveToMine,
  userRoot,
} from '../../library/userLibrary';
import { errorText } from '../../shared/errorText';
import { translate } from '../../shared/translate';
import { SaveDialogFoot, SaveErrorLine, SaveFolderRow } from './saveDialogParts';
import './designLibrary.css';
import { LIBRARY_TAB_EVENT, SAVE_TO_MINE_EVENT } from '../../shared/events';

type MineKind = 'layout' | 'typo' | 'element';
type Scope = 'page' | 'all';

const mineWhere = (rest: string) => `${translate('Mine')} › ${rest}`;

/** Rendered once by the frame; shows nothing while closed. */
export function SaveToMineDialog() {
  const open = useSaveToMineDialog((s) => s.open);
  const quick = useSaveToMineDialog((s) => s.quick);
  useEffect(() => {
    const show = () => useSaveToMineDialog.getState().show();
    window.addEventListener(SAVE_TO_MINE_EVENT, show);
    return () => window.removeEventListener(SAVE_TO_MINE_EVENT, show);
  }, []);
  return open ? <SaveToMineForm quick={quick} onClose={() => useSaveToMineDialog.getState().close()} /> : null;
}

function initialName(quick: SaveToMineQuick | null, choicesName: string): string {
  if (quick?.kind === 'layout') return translate('Layout');
  if (quick?.kind === 'typo') return translate('Typo');
  return choicesName;
}

function SaveToMineForm({ quick, onClose }: { quick: SaveToMineQuick | null; onClose: () => void }) {
  // Every field starts afresh each time the dialog opens.
  const [choices] = useState(mineChoices);
  const [kind, setKind] = useState<MineKind>(quick?.kind ?? choices.kind);
  const [sub, setSub] = useState(() => (quick?.kind === 'layout' ? quick.sub : defaultLayoutSub()));
  const [name, setName] = useState(() => initialName(quick, choices.name));
  const [root, setRoot] = useState(userRoot);
  const [scope, setScope] = useState<Scope>('page');
  const [progress, setProgress] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [pageCount] = useState(designedPageCount);
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => nameField.current?.focus(), []);

  const needsLayers = quick?.kind === 'typo' && !choices.canTypo;
  const shownError = error ?? (needsLayers ? translate('Select one or more layers first.') : null);

  const finish = (cat: string) => {
    onClose();
    window.dispatchEvent(new CustomEvent(LIBRARY_TAB_EVENT, { detail: { kind: 'mine', cat } }));
  };

  const save = async () => {
    if (saving || needsLayers) return;
    setSaving(true);
    setError(null);
    setProgress(null);
    const wanted = name.trim() || translate('Layout');
    try {
      if (kind === 'layout' && scope === 'all') {
        const saved = await saveAllPagesToMine(wanted, (done, total) => setProgress(`${done}/${total}`));
        if (saved > 0) finish(defaultLayoutSub());
      } else {
        const where = await saveToMine(kind, wanted, kind === 'layout' ? sub : undefined);
        if (where !== null) finish(kind === 'layout' ? sub : kind);
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const changeFolder = async () => {
    if (await chooseUserRoot()) setRoot(userRoot());
  };

  const title = quick
    ? translate('Save to {where}', {
        where: mineWhere(quick.kind === 'layout' ? prettySub(quick.sub) : translate('Typo')),
      })
    : translate('Save to Mine');
  const savingText = progress ? translate('Saving… {p}', { p: progress }) : translate('Saving…');

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && !saving && onClose()}>
      <div className="modal save-to-mine" role="dialog" aria-modal="true" aria-label={title} data-testid="save-to-mine">
        <header className="modal-head">
          <h2>{title}</h2>
        </header>
        <div className="modal-body">
          {!quick && (
            <div className="segmented">
              <KindButton
                kind="layout"
                chosen={kind}
                onChoose={setKind}
                available
                label={translate('This page → Layout')}
                tip={translate("The whole page design, without the client's photos")}
              />
              <KindButton
                kind="typo"
                chosen={kind}
                onChoose={setKind}
                available={choices.canTypo}
                label={translate('Selected layers → Typo')}
                tip={translate('Select one or more layers on the page first')}
              />
              <KindButton
                kind="element"
                chosen={kind}
                onChoose={setKind}
                available={choices.canElement}
                label={translate('Selected element → Element')}
                tip={translate('Select exactly one element on the page first')}
              />
            </div>
          )}
          {kind === 'layout' && (
            <>
              <div className="segmented">
                <button
                  type="button"
                  className={scope === 'page' ? 'active' : ''}
                  data-testid="save-to-mine-page"
                  onClick={() => setScope('page')}
                >
                  {translate('This page')}
                </button>
                <button
                  type="button"
                  className={scope === 'all' ? 'active' : ''}
                  data-testid="save-to-mine-all"
                  onClick={() => setScope('all')}
                >
                  {translate('All pages ({n})', { n: pageCount })}
                </button>
              </div>
              {scope === 'all' && (
                <p className="hint">
                  {translate(
                    'Each page becomes its own template: the cover goes to Cover, other pages to Layout of the album size. Blank pages are skipped.',
                  )}
                </p>
              )}
            </>
          )}
          {!quick && kind === 'layout' && scope === 'page' && (
            <>
              <span className="field-label">{translate('Save into')}</span>
              <div className="segmented mine-subs">
                {LAYOUT_SUBS.map((each) => (
                  <button
                    key={each}
                    type="button"
                    className={sub === each ? 'active' : ''}
                    data-testid={`save-to-mine-sub-${each}`}
                    onClick={() => setSub(each)}
                  >
                    {mineWhere(prettySub(each))}
                  </button>
                ))}
              </div>
            </>
          )}
          <label className="field-label" htmlFor="save-to-mine-name">
            {translate('Name')}
          </label>
          <input
            id="save-to-mine-name"
            ref={nameField}
            className="field"
            data-testid="save-to-mine-name"
            value={name}
            onFocus={(e) => quick && e.currentTarget.select()}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !saving) void save();
            }}
          />
          {!quick && (
            <>
              <SaveFolderRow folder={root} testId="save-to-mine-folder" onChange={() => void changeFolder()} />
              <p className="hint">{translate('To save the whole album as a set, use the TEMPLATES tab.')}</p>
            </>
          )}
          <SaveErrorLine text={shownError} testId="save-to-mine-error" />
          <SaveDialogFoot
            saving={saving}
            blocked={needsLayers}
            label={saving ? savingText : quick ? translate('Save') : translate('Save template')}
            testId="save-to-mine-run"
            onCancel={onClose}
            onSave={() => void save()}
          />
        </div>
      </div>
    </div>
  );
}

function KindButton({
  kind,
  chosen,
  available,
  label,
  tip,
  onChoose,
}: {
  kind: MineKind;
  chosen: MineKind;
  available: boolean;
  label: string;
  tip: string;
  onChoose: (kind: MineKind) => void;
}) {
  return (
    <button
      type="button"
      className={chosen === kind ? 'active' : ''}
      title={tip}
      disabled={!available}
      data-testid={`save-to-mine-kind-${kind}`}
      onClick={() => onChoose(kind)}
    >
      {label}
    </button>
  );
}
