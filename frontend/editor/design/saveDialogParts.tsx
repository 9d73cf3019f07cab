// The parts the save dialogs share: the folder a save goes into, the error
// line and the two buttons at the foot.
import { translate } from '../../shared/translate';

/** The folder (also as tooltip), or the note that one is picked when saving, and the button to change it. */
export function SaveFolderRow({
  folder,
  testId,
  onChange,
}: {
  folder: string | null;
  testId: string;
  onChange: () => void;
}) {
  return (
    <div className="folder-row">
      <span className="grow small" title={folder ?? undefined} data-testid={testId}>
        {folder ?? translate("No library folder yet — you'll pick one when saving.")}
      </span>
      <button type="button" className="btn small" onClick={onChange}>
        {folder ? translate('Change folder…') : translate('Choose folder…')}
      </button>
    </div>
  );
}

export function SaveErrorLine({ text, testId }: { text: string | null; testId: string }) {
  if (!text) return null;
  return (
    <p className="error-line" role="alert" data-testid={testId}>
      {text}
    </p>
  );
}

/** "Cancel" and the save button; both wait while a save runs. */
export function SaveDialogFoot({
  saving,
  blocked = false,
  label,
  testId,
  onCancel,
  onSave,
}: {
  saving: boolean;
  blocked?: boolean;
  label: string;
  testId: string;
  onCancel: () => void;
  onSave: () => void;
}) {
  return (
    <div className="modal-foot">
      <button type="button" className="btn" disabled={saving} onClick={onCancel}>
        {translate('Cancel')}
      </button>
      <button type="button" className="btn primary" disabled={saving || blocked} data-testid={testId} onClick={onSave}>
        {label}
      </button>
    </div>
  );
}
