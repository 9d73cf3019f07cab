import { afterEach, describe, expect, it } from 'vitest';
import { keyHint, withKeyHint } from './keymap';
import { mountPoint } from './mounted';
import {
  actionsForKey,
  bindingOf,
  canRun,
  registerActions,
  runAction,
  setReboundKeys,
  showCoveringView,
  type Action,
} from './registry';

const ran: string[] = [];
const action = (over: Partial<Action> & Pick<Action, 'id'>): Action => ({
  label: over.id,
  keys: [],
  run: () => void ran.push(over.id),
  ...over,
});

let stop = () => {};
afterEach(() => {
  stop();
  setReboundKeys({});
  ran.length = 0;
});

describe('the action registry', () => {
  it('refuses, when compiling, a name no action has', () => {
    // Each line fails to compile while the name is unknown; a name that becomes known fails the build here.
    // @ts-expect-error -- no such action
    expect(runAction('noSuchAction')).toBe(false);
    // @ts-expect-error -- no such action
    expect(bindingOf('groupLayer')).toBe('');
    // @ts-expect-error -- no such action
    expect(keyHint('saveAll')).toBe('—');
    // @ts-expect-error -- no such action
    expect(withKeyHint('Save', 'file_save')).toBe('Save');
  });

  it("tries every action a combination has in a context: its own, then main's, the rebound ones first", () => {
    stop = registerActions([
      action({ id: 'export', keys: ['ctrl+e'] }),
      action({ id: 'save', keys: ['ctrl+s'], configurable: true }),
      action({ id: 'rejectPhotos', keys: ['x'], context: 'tray' }),
      action({ id: 'redesign', keys: ['x'] }),
    ]);
    setReboundKeys({ save: 'ctrl+e' });
    expect(actionsForKey('ctrl+e').map((a) => a.id)).toEqual(['save', 'export']);
    expect(actionsForKey('x', 'tray').map((a) => a.id)).toEqual(['rejectPhotos', 'redesign']);
    expect(actionsForKey('x', 'strip').map((a) => a.id)).toEqual(['redesign']);
  });

  it('runs, under a covering view, its own actions and the window-level ones only', () => {
    const grid = mountPoint<{ close(): void }>();
    stop = registerActions([
      action({ id: 'spreadGridClose', keys: ['esc'], context: 'spreadGrid', run: () => grid.hooks()?.close() }),
      action({ id: 'cancel', keys: ['esc'] }),
      action({ id: 'save', keys: ['ctrl+s'], overViews: true }),
      action({ id: 'undo', keys: ['ctrl+z'] }),
    ]);
    expect(actionsForKey('esc', 'spreadGrid').map((a) => a.id)).toEqual(['spreadGridClose']);
    const detach = grid.attach({ close: () => void ran.push('closed') });
    const hide = showCoveringView('spreadGrid');
    const shown = ['spreadGridClose', 'cancel', 'save', 'undo'].filter((id) => runAction(id as Action['id']));
    hide();
    detach();
    const after = ['spreadGridClose', 'cancel', 'undo'].filter((id) => runAction(id as Action['id']));
    expect([shown, after, ran]).toEqual([
      ['spreadGridClose', 'save'],
      ['cancel', 'undo'],
      ['closed', 'save', 'cancel', 'undo'],
    ]);
    // Shown nowhere, the grid's own action cannot run.
    expect(canRun(action({ id: 'spreadGridClose', context: 'spreadGrid' }))).toBe(false);
  });
});
