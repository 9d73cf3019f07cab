import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../album/catalog', () => import('../../album/testCatalog'));
import { clearFixtureTemplates } from '../../album/testCatalog';
import { album, loadLayeredAlbum } from '../../album/testLayers';
import { openInlineEdit } from './inlineEditSession';

beforeEach(() => {
  clearFixtureTemplates();
  loadLayeredAlbum();
  album().setCurrent(0);
});

const textOf = (spread: number, id: string) => album().spreads[spread].addedTexts.find((t) => t.id === id);

describe('an inline edit', () => {
  it('writes the typed text when it closes', () => {
    const session = openInlineEdit({ key: 'aa1', value: textOf(0, 'a1')!.content });
    session.update('Good morning');
    session.close();
    expect(textOf(0, 'a1')!.content).toBe('Good morning');
    expect(session.open).toBe(false);
  });

  it('writes nothing when closed without a change, or closed twice', () => {
    const spreads = album().spreads;
    const session = openInlineEdit({ key: 'aa1', value: textOf(0, 'a1')!.content });
    session.close();
    session.update('late');
    session.close();
    expect(album().spreads).toBe(spreads);
  });

  it('commits to its own spread first when the album moves to another spread, and closes', () => {
    const other = album().spreads[1];
    const onClosed = vi.fn();
    const session = openInlineEdit({ key: 'aa1', value: 'x' }, onClosed);
    session.update('Written on A');
    album().setCurrent(1);
    expect(onClosed).toHaveBeenCalledOnce();
    expect(session.open).toBe(false);
    expect(textOf(0, 'a1')!.content).toBe('Written on A');
    expect(album().spreads[1]).toBe(other);
    expect(album().currentIndex).toBe(1);
  });

  it('deletes a text emptied before the spread changes', () => {
    const session = openInlineEdit({ key: 'aa1', value: 'x' });
    session.update('  ');
    album().setCurrent(1);
    expect(textOf(0, 'a1')).toBeUndefined();
  });

  it('stays open through changes that keep the spread', () => {
    const session = openInlineEdit({ key: 'aa1', value: 'x' });
    album().updateAddedText('a1', { color: '#ff0000' });
    expect(session.open).toBe(true);
  });

  it('deletes a template text left blank', () => {
    const session = openInlineEdit({ key: 't0', value: 'Title' });
    session.update('');
    session.close();
    expect(album().spreads[0].textEdits[0]).toMatchObject({ deleted: true });
  });
});
