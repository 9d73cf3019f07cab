// Saving the open album as an album template, or one of its pages as a page
// template, into the design library.
import { errorText } from '../../shared/errorText';
import { useEffect, useRef, useState } from 'react';
import type { Spread } from '../../album/model';
import { useProject } from '../../album/project';
import { projectNameOf } from '../../album/projectPaths';
import { defaultCoverIndex, type SaveScope } from '../../album/savedTemplates';
import { spreadLabel } from '../../album/spreads';
import { useAlbum } from '../../album/store';
import { useSpreadThumb } from '../../render/spreadThumbs';
import { getDesignLibraryFolder } from '../../shared/designLibraryFolder';
import { translate } from '../../shared/translate';
import { importDesignLibrary, saveDesign, useSaveTemplateDialog } from './designLibrary';
import { SaveDialogFoot, SaveErrorLine, SaveFolderRow } from './saveDialogParts';
import './designLibrary.css';

/** One page of the cover choice: its thumbnail and label; a click chooses it. */
function CoverChoice({
  spreads,
  index,
  chosen,
  onChoose,
}: {
  spreads: readonly Spread[];
  index: number;
  chosen: boolean;
  onChoose: (index: number) => void;
}) {
  const thumb = useSpreadThumb(spreads[index]);
  const label = spreadLabel(spreads, index);
  return (
    <button
      type="button"
      className={`cover-choice${chosen ? ' chosen' : ''}`}
      title={label}
      aria-pressed={chosen}
      data-testid={`cover-choice-${index}`}
      onClick={() => onChoose(index)}
    >
      {thumb ? <img src={thumb} alt="" /> : <span className="cover-placeholder" />}
      <span>{label}</span>
    </button>
  );
}

/** Rendered once by the frame; shows nothing while closed or while the album has no pages. */
export function SaveTemplateDialog() {
  const isOpen = useSaveTemplateDialog((s) => s.isOpen);
  return isOpen ? <SaveTemplateForm onClose={() => useSaveTemplateDialog.getState().close()} /> : null;
}

function SaveTemplateForm({ onClose }: { onClose: () => void }) {
  const spreads = useAlbum((s) => s.spreads);
  // Every field starts afresh each time the dialog opens.
  const [name, setName] = useState(() => projectNameOf(useProject.getState().name));
  const [scope, setScope] = useState<SaveScope>('album');
  const [coverIndex, setCoverIndex] = useState(() => {
    const s = useAlbum.getState();
    return defaultCoverIndex(s.spreads, s.currentIndex);
  });
  const [withPhotos, setWithPhotos] = useState(false);
  const [folder, setFolder] = useState(getDesignLibraryFolder);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => nameField.current?.focus(), []);

  if (spreads.length === 0) return null;

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      const path = await saveDesign({
        name: name.trim() || translate('My album'),
        scope,
        withPhotos,
        coverIndex,
      });
      if (path) onClose();
      else setFolder(getDesignLibraryFolder());
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };
  const changeFolder = async () => {
    if (await importDesignLibrary()) setFolder(getDesignLibraryFolder());
  };

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && !saving && onClose()}>
      <div
        className="modal save-template"
        role="dialog"
        aria-modal="true"
        aria-label={translate(scope === 'album' ? 'Save album template' : 'Save page template')}
        data-testid="save-template-dialog"
      >
        <header className="modal-head">
          <h2>{translate(scope === 'album' ? 'Save album template' : 'Save page template')}</h2>
        </header>
        <div className="modal-body">
          <div className="segmented">
            <button
              type="button"
              className={scope === 'album' ? 'active' : ''}
              data-testid="save-scope-album"
              onClick={() => setScope('album')}
            >
              {translate('Whole album · {n} spreads', { n: spreads.length })}
            </button>
            <button
              type="button"
              className={scope === 'page' ? 'active' : ''}
              data-testid="save-scope-page"
              onClick={() => setScope('page')}
            >
              {translate('This page')}
            </button>
          </div>
          <label className="field-label" htmlFor="save-template-name">
            {translate('Template name')}
          </label>
          <input
            id="save-template-name"
            ref={nameField}
            className="field"
            data-testid="save-template-name"
            placeholder={translate('My album')}
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !saving) void save();
            }}
          />
          <span className="field-label">
            {translate(scope === 'album' ? 'Cover image in the library — click a page' : 'Page to save — click a page')}
          </span>
          <div className="cover-choices">
            {spreads.map((spread, i) => (
              <CoverChoice
                key={spread.id}
                spreads={spreads}
                index={i}
                chosen={i === coverIndex}
                onChoose={setCoverIndex}
              />
            ))}
          </div>
          <label className="inline">
            <input type="checkbox" checked={withPhotos} onChange={(e) => setWithPhotos(e.target.checked)} />
            {translate("Keep the client's photos in the template")}
          </label>
          <SaveFolderRow folder={folder} testId="save-template-folder" onChange={() => void changeFolder()} />
          <p className="hint">
            {translate(
              'Templates are saved as .kqmau files — a Kalemo-only format. Keep the folder on a drive you back up.',
            )}
          </p>
          <SaveErrorLine text={error} testId="save-template-error" />
          <SaveDialogFoot
            saving={saving}
            label={saving ? translate('Saving…') : translate('Save template')}
            testId="save-template-run"
            onCancel={onClose}
            onSave={() => void save()}
          />
        </div>
      </div>
    </div>
  );
}
