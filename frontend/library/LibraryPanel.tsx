// The library panel on the left of the main screen: pack layouts, typos and
// elements, the saved album templates and the user's own library Mine, in five
// tabs with categories and a masonry grid of thumbnails. A click applies or
// inserts an item, a drag carries it onto the canvas. The saved templates and
// the save dialogs belong to the screens above this folder; the main screen
// hands them in as `links`.
import { useEffect, useRef, useState, type DragEvent, type ReactNode, type WheelEvent } from 'react';
import { useAlbum } from '../album/store';
import { errorText } from '../shared/errorText';
import { albumNotice } from '../album/notices';
import { dialog } from '../host';
import { getDesignLibraryFolder } from '../shared/designLibraryFolder';
import { dropBridgePaths, isFileDrag } from '../shared/dropBridge';
import { pickFolder } from '../shared/folderPicker';
import { setElementFolder } from '../shared/legacyLibraryFolders';
import type { LayoutEntry } from '../shared/layoutCommands';
import type { DesignEntry } from '../shared/records';
import { translate } from '../shared/translate';
import { applyLibraryLayout, needsAlbum } from './applyLibraryLayout';
import { orderFavoritesFirst, useFavorites } from './favorites';
import { dropPosition } from './insertPosition';
import { isKhoId, khoEnabled, warmKho } from './khoClient';
import { LibraryCell, thumbSrc } from './LibraryCell';
import { deleteLibraryElement, deleteLibraryLayout, deleteLibraryTypo } from './libraryDeletion';
import {
  ensureElementImage,
  loadElementFolder,
  typoImagesFor,
  useElements,
  useTypos,
  type LibraryElement,
  type LibraryTypo,
} from './libraryItems';
import { useLibrary } from './libraryStore';
import { layoutEditTarget, psdEditStore, PsdEditBadge, typoEditTarget, withPsdVersion } from './psdEdit';
import {
  categoryOf,
  categoryWords,
  designCategories,
  designsOfCategory,
  isPageTemplate,
  LIBRARY_TABS,
  libraryCategories,
  likelyIds,
  OTHER_SIZE,
  shownCategory,
  typoCategories,
  type LibraryTabId,
} from './libraryTabs';
import { MasonryGrid, type MasonryItem } from './MasonryGrid';
import { useSaveToMineDialog } from './saveToMineDialogStore';
import { gridColumns, readThumbSize, storeThumbSize, THUMB_SIZE_MAX, THUMB_SIZE_MIN } from './thumbSize';
import {
  deleteUserFile,
  importDroppedElements,
  importUserElements,
  importUserLayoutPsd,
  insertUserTypo,
  LAYOUT_SUBS,
  LIB_FILE_DROP,
  placeUserElement,
  USER_SUBS,
  useUserPages,
  useUserTypos,
} from './userLibrary';
import './libraryPanel.css';
import { DROP_LAYOUT_EVENT, LIBRARY_TAB_EVENT } from '../shared/events';

/** What the panel does through the screens above the library. */
export interface LibraryLinks {
  applyAlbumTemplateFile(path: string): Promise<unknown>;
  /** Applies a saved page to the current spread, its photos kept. */
  applyPageTemplateFile(path: string): Promise<unknown>;
  newFromAlbumTemplate(path: string): Promise<unknown>;
  deleteDesign(entry: DesignEntry): Promise<boolean>;
  importDesignLibrary(): Promise<unknown>;
  openSaveTemplate(): void;
}

export interface LibraryPanelProps {
  /** The saved templates of the design library. */
  designs: readonly DesignEntry[];
  links: LibraryLinks;
}

const EMPTY_TAB: Partial<Record<LibraryTabId, string>> = {
  album: 'No layouts yet. Import a pack in ⚙ Settings.',
  typo: 'No typos yet. Import a pack in ⚙ Settings.',
  element: 'No elements yet. Load a PNG/SVG folder (ribbons, seals, florals…) above.',
};

const EMPTY_MINE: Record<string, string> = {
  typo: 'No typos yet. Select layers on the page → right-click › Save to Mine.',
  element: 'No elements yet. Add PNG or PSD files above — a PSD drops in with every layer separate.',
};
const EMPTY_MINE_LAYOUTS =
  'Nothing here yet. Press “Save template” above the page, or import a PSD built with the Kalemo structure (groups image / text / element).';
const EMPTY_DESIGNS = 'No album templates yet. Press “＋ Save” to keep this album as a template.';

const isLayoutSub = (cat: string | null): cat is string =>
  cat !== null && (LAYOUT_SUBS as readonly string[]).includes(cat);
// A cell's height before it is measured: its picture at the column's width, the
// name line when it has one, and the cell's padding and border.
const CELL_FRAME_PX = 8;
const NAME_LINE_PX = 16;
const PLACEHOLDER_PX = 48;
function gridItem(key: string, ratio: number, named: boolean, render: () => ReactNode): MasonryItem {
  return {
    key,
    estimate: (width) =>
      Math.max(PLACEHOLDER_PX, (width - CELL_FRAME_PX) / ratio) + CELL_FRAME_PX + (named ? NAME_LINE_PX : 0),
    render,
  };
}

const fileSrc = (path: string | null | undefined) => (path ? thumbSrc(path) : null);
const versioned = (url: string | null, version: number | undefined) => (url ? withPsdVersion(url, version) : null);
// A store element's own file is there only once its package is downloaded: until then,
// without a thumbnail, the cell shows the picture once read, else its name.
function elementPicture(e: LibraryElement, mine: boolean): string | null {
  if (mine && e.isPsd) return fileSrc(e.thumbPath);
  if (e.thumbPath) return fileSrc(e.thumbPath);
  if (e.src) return e.src;
  return isKhoId(e.id) ? null : fileSrc(e.path);
}
const layoutTitle = (l: LayoutEntry) => translate('{name} · {n} slots', { name: l.name, n: l.slotCount });
const report = (error: unknown) => albumNotice(errorText(error));
const askMineDelete = (name: string) =>
  dialog.ask(translate('Delete “{name}” from Mine?', { name }), { kind: 'warning' }).catch(() => false);

function categoryLabel(tab: LibraryTabId, cat: string): string {
  if (tab !== 'design') return categoryWords(cat);
  return cat === OTHER_SIZE ? translate('Other sizes') : cat;
}

/** Lists and album facts the panel reads from the stores. */
function usePanelData() {
  return {
    packLayouts: useLibrary((s) => s.packLayouts),
    userLayouts: useLibrary((s) => s.userLayouts),
    typos: useTypos((s) => s.typos),
    typoEntries: useLibrary((s) => s.typos),
    psdVersions: psdEditStore((s) => s.ver),
    elements: useElements((s) => s.elements),
    userElements: useElements((s) => s.userElements),
    userTypos: useUserTypos((s) => s.items),
    userPages: useUserPages((s) => s.items),
    favourites: useFavorites((s) => s.ids),
    size: useAlbum((s) => s.size),
    onCover: useAlbum((s) => !!s.spreads[s.currentIndex]?.isCover),
    hasAlbum: useAlbum((s) => !!s.size && s.spreads.length > 0),
  };
}

export function LibraryPanel({ designs, links }: LibraryPanelProps) {
  const data = usePanelData();
  const [tab, setTab] = useState<LibraryTabId>('album');
  const [chosen, setChosen] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [loadingFolder, setLoadingFolder] = useState(false);
  const [filesOver, setFilesOver] = useState(false);
  const [thumbSize, setThumbSize] = useState(readThumbSize);
  const scrollRef = useRef<HTMLDivElement>(null);

  const categories =
    tab === 'album'
      ? libraryCategories(data.packLayouts)
      : tab === 'typo'
        ? typoCategories(data.typos, data.packLayouts)
        : tab === 'element'
          ? libraryCategories(data.elements)
          : tab === 'design'
            ? designCategories(designs)
            : [...USER_SUBS];
  const shown = shownCategory(categories, chosen, { size: data.size, onCover: data.onCover });
  const favFirst = <T extends { id: string; category: string }>(list: readonly T[]) =>
    orderFavoritesFirst(
      list.filter((item) => categoryOf(item) === shown),
      (item: T) => item.id,
      data.favourites,
    );
  const tabItems: readonly { id: string; category: string }[] =
    tab === 'album' ? data.packLayouts : tab === 'typo' ? data.typos : tab === 'element' ? data.elements : [];
  const shownItems = shown === null ? [] : favFirst(tabItems);
  const emptyTab = EMPTY_TAB[tab] !== undefined && tabItems.length === 0;

  const select = (id: string | null) => setSelected(id);
  const switchTab = (id: LibraryTabId) => {
    setTab(id);
    setSelected(null);
  };

  useEffect(() => {
    const showTab = (e: Event) => {
      const detail = (e as CustomEvent<{ kind?: unknown; cat?: unknown }>).detail;
      if (!LIBRARY_TABS.some((t) => t.id === detail?.kind)) return;
      setTab(detail.kind as LibraryTabId);
      setChosen(typeof detail.cat === 'string' ? detail.cat : null);
      setSelected(null);
    };
    const dropLayout = (e: Event) => {
      const id = (e as CustomEvent<unknown>).detail;
      const entry = useLibrary.getState().layouts.find((l) => l.id === id);
      if (entry) void applyLibraryLayout(entry);
    };
    window.addEventListener(LIBRARY_TAB_EVENT, showTab);
    window.addEventListener(DROP_LAYOUT_EVENT, dropLayout);
    return () => {
      window.removeEventListener(LIBRARY_TAB_EVENT, showTab);
      window.removeEventListener(DROP_LAYOUT_EVENT, dropLayout);
    };
  }, []);

  // The store fetches in the background what the user is likely to pick next.
  const warmKey = tab === 'album' || tab === 'typo' || tab === 'element' ? tab : null;
  const warm = warmKey && shown !== null ? likelyIds(tabItems, shownItems, data.favourites) : [];
  const warmList = warm.join('\n');
  useEffect(() => {
    if (!warmKey || !warmList || !khoEnabled()) return;
    warmKho(warmKey === 'album' ? 'layout' : warmKey, warmList.split('\n'));
  }, [warmKey, warmList]);

  const changeSize = (size: number) => setThumbSize(storeThumbSize(size));

  const runBusy = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      report(error);
    } finally {
      setBusy(false);
    }
  };

  // ---- Cells ----

  const heartFor = (id: string) => ({
    on: data.favourites.includes(id),
    toggle: () => useFavorites.getState().toggle(id),
  });

  const layoutCell = (l: LayoutEntry, mine: boolean) => (
    <LibraryCell
      key={l.id}
      kind="album"
      testId="layout-cell"
      title={layoutTitle(l)}
      selected={selected === l.id}
      image={versioned(fileSrc(l.thumbPath), data.psdVersions[l.id])}
      placeholder={String(l.slotCount)}
      ratio={l.ratioWH || null}
      drag={{ kind: 'layout', id: l.id }}
      onClick={() => {
        select(l.id);
        void applyLibraryLayout(l);
      }}
      remove={{ title: translate('Delete this layout'), run: () => void deleteLibraryLayout(l) }}
      heart={mine ? undefined : heartFor(l.id)}
    >
      <PsdEditBadge target={layoutEditTarget(l)} />
    </LibraryCell>
  );

  // The raw entry holds the typo's source PSD and the name its files go under.
  const typoTarget = (id: string) => {
    const entry = data.typoEntries.find((e) => e.id === id);
    return entry ? typoEditTarget(entry) : null;
  };

  const typoCell = (t: LibraryTypo) => (
    <LibraryCell
      key={t.id}
      testId="typo-cell"
      title={t.id}
      selected={selected === t.id}
      image={versioned(t.preview || null, data.psdVersions[t.id])}
      placeholder={t.id}
      drag={{ kind: 'typo', id: t.id }}
      onDragStart={() => void typoImagesFor(t.id).catch(() => {})}
      onClick={() => {
        if (!needsAlbum()) return;
        select(t.id);
        void typoImagesFor(t.id).catch(() => {});
        const { x, y } = dropPosition(useAlbum.getState(), 0.32);
        useAlbum.getState().addTypo(t.id, x, y);
      }}
      remove={{ title: translate('Delete this typo'), run: () => void deleteLibraryTypo(t.id) }}
      heart={heartFor(t.id)}
    >
      <PsdEditBadge target={typoTarget(t.id)} />
    </LibraryCell>
  );

  const elementCell = (e: LibraryElement, mine: boolean) => (
    <LibraryCell
      key={e.id}
      kind="checker"
      testId="element-cell"
      title={mine && e.isPsd ? `${e.name} · PSD` : e.name}
      selected={selected === e.id}
      image={elementPicture(e, mine)}
      placeholder={e.name}
      drag={mine ? undefined : { kind: 'element', id: e.id }}
      onDragStart={() => void ensureElementImage(e.id).catch(() => {})}
      onClick={() => {
        if (!needsAlbum()) return;
        select(e.id);
        if (mine) {
          void placeUserElement(e).catch(report);
          return;
        }
        void ensureElementImage(e.id).catch(() => {});
        const { x, y } = dropPosition(useAlbum.getState(), 0.24);
        useAlbum.getState().addElement(e.id, x, y);
      }}
      remove={{
        title: translate('Delete this element'),
        run: () => void deleteLibraryElement(e.id, e.path, e.name),
      }}
      heart={mine ? undefined : heartFor(e.id)}
      psd={mine && e.isPsd}
    />
  );

  const designCell = (d: DesignEntry) => {
    const page = isPageTemplate(d);
    return (
      <LibraryCell
        key={d.path}
        kind="album"
        testId="design-card"
        itemName={d.name}
        itemKind={d.kind}
        title={page ? translate('{name} — click to apply to this page (photos kept)', { name: d.name }) : d.name}
        selected={selected === d.path}
        image={fileSrc(d.thumbPath)}
        placeholder={d.name}
        name={d.name}
        drag={page ? { kind: 'page', path: d.path } : undefined}
        onClick={() => {
          select(d.path);
          if (page && needsAlbum()) void links.applyPageTemplateFile(d.path).catch(report);
        }}
        onDoubleClick={() => {
          if (!page) void links.applyAlbumTemplateFile(d.path).catch(report);
        }}
        remove={{ title: translate('Delete this template'), run: () => void deleteDesign(d) }}
      />
    );
  };

  const deleteDesign = async (d: DesignEntry) => {
    if ((await links.deleteDesign(d)) && selected === d.path) setSelected(null);
  };

  const mineTypoCell = (d: DesignEntry) => (
    <LibraryCell
      key={d.path}
      testId="mine-typo-cell"
      title={d.name}
      selected={selected === d.path}
      image={fileSrc(d.thumbPath)}
      placeholder={d.name}
      name={d.name}
      onClick={() => {
        if (!needsAlbum()) return;
        select(d.path);
        void insertUserTypo(d).catch(report);
      }}
      remove={{ title: translate('Delete'), run: () => void deleteMineFile(d) }}
    />
  );

  const minePageCell = (d: DesignEntry) => (
    <LibraryCell
      key={d.path}
      kind="album"
      testId="mine-page-cell"
      title={translate('{name} — click to apply to this page (photos kept)', { name: d.name })}
      selected={selected === d.path}
      image={fileSrc(d.thumbPath)}
      placeholder={d.name}
      name={d.name}
      drag={{ kind: 'page', path: d.path }}
      onClick={() => {
        if (!needsAlbum()) return;
        select(d.path);
        void links.applyPageTemplateFile(d.path).catch(report);
      }}
      remove={{ title: translate('Delete'), run: () => void deleteMineFile(d) }}
    />
  );

  const deleteMineFile = async (d: DesignEntry) => {
    if (await askMineDelete(d.name)) await deleteUserFile(d.path, d.name).catch(report);
  };

  let cells: MasonryItem[] = [];
  let emptyCategory: string | null = null;
  if (shown !== null && !emptyTab) {
    if (tab === 'album')
      cells = favFirst(data.packLayouts).map((l) => gridItem(l.id, l.ratioWH || 2, false, () => layoutCell(l, false)));
    else if (tab === 'typo')
      cells = favFirst(data.typos).map((t) => gridItem(t.id, t.ratioWH || 1, false, () => typoCell(t)));
    else if (tab === 'element')
      cells = favFirst(data.elements).map((e) => gridItem(e.id, e.ratioWH || 1, false, () => elementCell(e, false)));
    else if (tab === 'design') {
      cells = designsOfCategory(designs, shown).map((d) => gridItem(d.path, 2, true, () => designCell(d)));
      if (cells.length === 0) emptyCategory = EMPTY_DESIGNS;
    } else if (shown === 'typo') {
      cells = data.userTypos.map((d) => gridItem(d.path, 1, true, () => mineTypoCell(d)));
      if (cells.length === 0) emptyCategory = EMPTY_MINE.typo;
    } else if (shown === 'element') {
      cells = data.userElements.map((e) => gridItem(e.id, e.ratioWH || 1, false, () => elementCell(e, true)));
      if (cells.length === 0) emptyCategory = EMPTY_MINE.element;
    } else {
      cells = [
        ...data.userPages
          .filter((p) => categoryOf(p) === shown)
          .map((d) => gridItem(d.path, 2, true, () => minePageCell(d))),
        ...data.userLayouts
          .filter((l) => categoryOf(l) === shown)
          .map((l) => gridItem(l.id, l.ratioWH || 2, false, () => layoutCell(l, true))),
      ];
      if (cells.length === 0) emptyCategory = EMPTY_MINE_LAYOUTS;
    }
  }
  const albumGrid = tab === 'album' || (tab === 'mine' && isLayoutSub(shown));
  const dropZone = tab === 'mine' && shown === 'element';

  // ---- Mine's element area takes dropped files ----

  const markLibraryDrop = (e: DragEvent) => {
    (e.nativeEvent as unknown as Record<string, unknown>)[LIB_FILE_DROP] = true;
  };
  const carriesFiles = (e: DragEvent) => isFileDrag(e.dataTransfer?.types);
  const dropHandlers = dropZone
    ? {
        onDragOver: (e: DragEvent) => {
          if (!carriesFiles(e)) return;
          e.preventDefault();
          e.dataTransfer.dropEffect = 'copy';
          markLibraryDrop(e);
          setFilesOver(true);
        },
        onDragLeave: (e: DragEvent) => {
          // A leave into one of the area's own children keeps the mark.
          const to = e.relatedTarget as Node | null;
          if (!to || !e.currentTarget.contains(to)) setFilesOver(false);
        },
        onDrop: (e: DragEvent) => {
          if (!carriesFiles(e)) return;
          e.preventDefault();
          markLibraryDrop(e);
          setFilesOver(false);
          void runBusy(async () => {
            // The web view hands over no files: the program kept the drop's paths.
            const paths = await dropBridgePaths();
            if (!paths) return albumNotice(translate("Couldn't read the dropped files."));
            const { skipped } = await importDroppedElements(paths);
            if (skipped.length > 0) {
              albumNotice(translate('Only PNG files are accepted. Skipped: {files}', { files: skipped.join(', ') }));
            }
          });
        },
      }
    : {};

  const loadFolder = async () => {
    const folder = await pickFolder();
    if (!folder) return;
    setLoadingFolder(true);
    try {
      setElementFolder(folder);
      await loadElementFolder(folder);
    } catch (error) {
      albumNotice(translate("Couldn't load the element folder: {err}", { err: errorText(error) }));
    } finally {
      setLoadingFolder(false);
    }
  };

  const selectedDesign = tab === 'design' ? designs.find((d) => d.path === selected) : undefined;

  return (
    <aside className="left-panel" data-testid="library-panel">
      <div className="kho">
        <div className="kho-kinds" role="tablist">
          {LIBRARY_TABS.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={tab === t.id}
              className={tab === t.id ? 'kho-kind active' : 'kho-kind'}
              data-testid={`library-tab-${t.id}`}
              onClick={() => switchTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        {tab === 'element' && data.elements.length === 0 && (
          <div className="kho-load">
            <button type="button" className="btn small" disabled={loadingFolder} onClick={() => void loadFolder()}>
              {loadingFolder ? translate('Loading…') : '＋ ' + translate('Load element folder')}
            </button>
          </div>
        )}
        {emptyTab ? (
          <p className="kho-empty">{translate(EMPTY_TAB[tab]!)}</p>
        ) : (
          <>
            {categories.length > 1 && (
              <CategoryBar
                categories={categories}
                shown={shown}
                label={(c) => categoryLabel(tab, c)}
                pick={setChosen}
              />
            )}
            <ActionRow
              tab={tab}
              shown={shown}
              busy={busy}
              hasAlbum={data.hasAlbum}
              selectedDesign={selectedDesign}
              links={links}
              runBusy={runBusy}
              deleteDesign={deleteDesign}
            />
            <div
              ref={scrollRef}
              className={filesOver ? 'kho-scroll file-over' : 'kho-scroll'}
              data-testid="library-scroll"
              {...dropHandlers}
            >
              {dropZone && (
                <p className="kho-drop-hint">
                  {translate(filesOver ? 'Drop to add' : 'Drag PNG files here to add elements')}
                </p>
              )}
              <div className="kho-zoom">
                <button
                  type="button"
                  className="kho-zoom-btn"
                  title={translate('Smaller thumbnails')}
                  onClick={() => changeSize(thumbSize - 1)}
                >
                  −
                </button>
                <input
                  type="range"
                  min={THUMB_SIZE_MIN}
                  max={THUMB_SIZE_MAX}
                  step={1}
                  value={thumbSize}
                  title={translate('Thumbnail size')}
                  data-testid="library-thumb-size"
                  onChange={(e) => changeSize(Number(e.currentTarget.value))}
                />
                <button
                  type="button"
                  className="kho-zoom-btn"
                  title={translate('Larger thumbnails')}
                  onClick={() => changeSize(thumbSize + 1)}
                >
                  +
                </button>
              </div>
              <MasonryGrid
                key={`${tab}:${shown}`}
                items={cells}
                columns={gridColumns(thumbSize)}
                scroller={scrollRef}
                className={albumGrid ? 'kho-grid masonry album' : 'kho-grid masonry'}
                focusKey={selected}
                focusDeps={[tab, shown]}
                empty={emptyCategory && <p className="kho-empty kho-empty-cell">{translate(emptyCategory)}</p>}
              />
            </div>
          </>
        )}
      </div>
    </aside>
  );
}

function CategoryBar(props: {
  categories: readonly string[];
  shown: string | null;
  label: (cat: string) => string;
  pick: (cat: string) => void;
}) {
  // The bar shows no scrollbar (in this web view it would take the clicks meant for the
  // buttons), so every wheel, vertical or sideways, scrolls an overflowing bar sideways.
  const onWheel = (e: WheelEvent<HTMLDivElement>) => {
    const bar = e.currentTarget;
    if (bar.scrollWidth <= bar.clientWidth) return;
    bar.scrollLeft += Math.abs(e.deltaY) > Math.abs(e.deltaX) ? e.deltaY : e.deltaX;
  };
  return (
    <div className="kho-cats" onWheel={onWheel}>
      {props.categories.map((cat) => (
        <button
          key={cat}
          type="button"
          className={cat === props.shown ? 'kho-cat active' : 'kho-cat'}
          data-cat={cat}
          onClick={() => props.pick(cat)}
        >
          {props.label(cat)}
        </button>
      ))}
    </div>
  );
}

function ActionRow(props: {
  tab: LibraryTabId;
  shown: string | null;
  busy: boolean;
  hasAlbum: boolean;
  selectedDesign: DesignEntry | undefined;
  links: LibraryLinks;
  runBusy: (work: () => Promise<void>) => Promise<void>;
  deleteDesign: (d: DesignEntry) => Promise<void>;
}) {
  const { tab, shown, busy, hasAlbum, selectedDesign: d, links, runBusy } = props;
  if (tab !== 'design' && tab !== 'mine') return null;
  const act = (label: string, title: string, run: () => void, disabled = false, testId?: string) => (
    <button
      key={label}
      type="button"
      className="kho-act"
      title={title}
      data-testid={testId}
      disabled={busy || disabled}
      onClick={run}
    >
      {label}
    </button>
  );
  const buttons: ReactNode[] = [];
  if (tab === 'design') {
    buttons.push(
      act(
        translate('Save'),
        translate('Save album template'),
        () => links.openSaveTemplate(),
        !hasAlbum,
        'save-template-open',
      ),
    );
    if (d) {
      buttons.push(
        act(
          translate('Apply'),
          translate('Apply to this album'),
          () => void runBusy(async () => void (await links.applyAlbumTemplateFile(d.path))),
        ),
        act(
          translate('New album'),
          translate('Creates a separate .album project from this template (asks where to save it)'),
          () => void runBusy(async () => void (await links.newFromAlbumTemplate(d.path))),
        ),
        act(translate('Delete'), translate('Delete this template'), () => void props.deleteDesign(d)),
      );
    }
    const folder = getDesignLibraryFolder();
    buttons.push(
      <span key="gap" className="kho-act-gap" />,
      act(
        translate('Folder'),
        folder ?? translate('Choose library folder…'),
        () => void runBusy(async () => void (await links.importDesignLibrary())),
      ),
    );
  } else if (shown === 'typo') {
    buttons.push(
      act(
        translate('Save'),
        translate('Select layers on the page → right-click › Save to Mine.'),
        () => useSaveToMineDialog.getState().show({ kind: 'typo' }),
        !hasAlbum,
      ),
    );
  } else if (shown === 'element') {
    buttons.push(
      act(
        busy ? translate('Loading…') : translate('Upload'),
        'PNG / PSD',
        () => void runBusy(async () => void (await importUserElements())),
      ),
    );
  } else if (isLayoutSub(shown)) {
    const sub = shown;
    buttons.push(
      act(
        busy ? translate('Converting PSD…') : translate('Upload'),
        translate('PSD built with the Kalemo structure: groups image / text / element'),
        () =>
          void runBusy(async () => {
            const { errors } = await importUserLayoutPsd(sub);
            if (errors.length > 0) albumNotice(errors.join('\n'));
          }),
      ),
      act(
        translate('Save layout'),
        translate('Save this page into this tab'),
        () => useSaveToMineDialog.getState().show({ kind: 'layout', sub }),
        !hasAlbum,
      ),
    );
  }
  return <div className="kho-actions">{buttons}</div>;
}
