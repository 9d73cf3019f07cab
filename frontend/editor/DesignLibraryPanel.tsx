// The saved designs of the library folder: a click on a page template applies
// it to the current page, a double click on an album template to every page.
import type { DesignEntry } from '../shared/records';
import { convertFileSrc } from '../host';
import { useAlbum } from '../album/store';
import { translate } from '../shared/translate';
import { deleteDesign, importDesignLibrary, useDesignList, useSaveTemplateDialog } from './designLibrary';
import { applyAlbumTemplateFile, applyPageTemplateFile } from './templateFiles';
import './designLibrary.css';

function DesignCard({ entry, albumOpen }: { entry: DesignEntry; albumOpen: boolean }) {
  const page = entry.kind === 'page';
  return (
    <div
      className="design-card"
      role="button"
      tabIndex={0}
      data-testid="design-card"
      data-kind={entry.kind}
      data-name={entry.name}
      title={
        page
          ? translate('{name} — click to apply to this page (photos kept)', { name: entry.name })
          : `${entry.name} — ${translate('Apply to this album')}`
      }
      onClick={() => {
        if (page && albumOpen) void applyPageTemplateFile(entry.path);
      }}
      onDoubleClick={() => {
        if (!page && albumOpen) void applyAlbumTemplateFile(entry.path);
      }}
    >
      {entry.thumbPath ? (
        <img src={convertFileSrc(entry.thumbPath)} alt="" data-testid="design-thumb" />
      ) : (
        <span className="design-no-thumb">{entry.name}</span>
      )}
      <span className="design-name">{entry.name}</span>
      <span className="design-kind small">{translate(page ? 'This page' : 'Album')}</span>
      <button
        type="button"
        className="icon-btn design-delete"
        title={translate('Delete this template')}
        data-testid="design-delete"
        onClick={(e) => {
          e.stopPropagation();
          void deleteDesign(entry);
        }}
      >
        ✕
      </button>
    </div>
  );
}

export function DesignLibraryPanel() {
  const designs = useDesignList((s) => s.designs);
  const albumOpen = useAlbum((s) => s.spreads.length > 0 && !!s.size);
  return (
    <div className="design-library" data-testid="design-library">
      <div className="design-library-head">
        <span className="grow">{translate('Template library')}</span>
        <button
          type="button"
          className="btn small"
          disabled={!albumOpen}
          data-testid="save-template-open"
          onClick={() => useSaveTemplateDialog.getState().open()}
        >
          {'＋ ' + translate('Save')}
        </button>
        <button type="button" className="btn small" onClick={() => void importDesignLibrary()}>
          {translate('Choose folder…')}
        </button>
      </div>
      {designs.length === 0 ? (
        <p className="hint">{translate('No album templates yet. Press “＋ Save” to keep this album as a template.')}</p>
      ) : (
        <div className="design-grid">
          {designs.map((entry) => (
            <DesignCard key={entry.path} entry={entry} albumOpen={albumOpen} />
          ))}
        </div>
      )}
    </div>
  );
}
