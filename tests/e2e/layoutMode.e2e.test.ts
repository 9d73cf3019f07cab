// The layout mode in the window: what opens with it, and what leaves with it.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { canvasDriver } from './canvas';
import { answerFolderDialog, closeResourceHub, startProgram, waitForValue, xdotool, type Program } from './program';

let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

describe('the layout mode', () => {
  it('Escape leaves it and closes the background colour picker', async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    const albumPath = path.join(dataHome, 'Blank.album');
    const spread = { id: 'sp_a', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] };
    writeFileSync(albumPath, JSON.stringify({ version: 1, size: '30x30', imagePaths: [], spreads: [spread], settings: {} }));
    await closeResourceHub(browser);
    const windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
    const { hostBox, move } = canvasDriver(program, windowId);
    await move(await hostBox(), 0.3, 0.5);
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
    await browser.$('.cin-pop').waitForExist({ timeout: 5_000, timeoutMsg: 'a double click on the background opened no colour picker' });
    expect(await browser.$('.canvas-wrap.layout-mode').isExisting()).toBe(true);

    await xdotool('key', '--clearmodifiers', 'Escape');
    await browser.$('.canvas-wrap.layout-mode').waitForExist({ timeout: 5_000, reverse: true, timeoutMsg: 'Escape did not leave the layout mode' });
    await browser.$('.cin-pop').waitForExist({ timeout: 3_000, reverse: true, timeoutMsg: 'the colour picker stayed open' });
  }, 90_000);

  it('"The editor side opens by itself" when the spread becomes selected', async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    const albumPath = path.join(dataHome, 'Blank.album');
    const spread = { id: 'sp_a', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] };
    writeFileSync(albumPath, JSON.stringify({ version: 1, size: '30x30', imagePaths: [], spreads: [spread], settings: {} }));
    await closeResourceHub(browser);
    const windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
    const { boxOf, click, hostBox } = canvasDriver(program, windowId);
    await click(await boxOf('.editor-side .side-head .icon-btn'), 0.5, 0.5);
    await browser.$('.editor-side').waitForExist({ timeout: 5_000, reverse: true, timeoutMsg: 'the editor side did not collapse' });
    await click(await hostBox(), 0.3, 0.5);
    await browser.$('.canvas-wrap.layout-mode').waitForExist({ timeout: 5_000, timeoutMsg: 'the click did not select the spread' });
    await browser.$('.editor-side').waitForExist({ timeout: 5_000, timeoutMsg: 'the editor side stayed collapsed' });
  }, 90_000);

  it('"Add a photo frame (N) — keeps the current design", the shape tool\'s menu of kinds and the loupe\'s options in the tool row', async () => {
    program = await startProgram();
    const { browser, dataHome } = program;
    const albumPath = path.join(dataHome, 'Blank.album');
    const spread = { id: 'sp_a', templateId: '', margin: 0, imageIds: [], transforms: {}, textEdits: {}, addedTexts: [], typos: [] };
    writeFileSync(albumPath, JSON.stringify({ version: 1, size: '30x30', imagePaths: [], spreads: [spread], settings: {} }));
    await closeResourceHub(browser);
    const windowId = (await xdotool('search', '--name', '^Kalemo Folio$')).split('\n')[0];
    await browser.$('button=Mở album').click();
    await answerFolderDialog(windowId, albumPath);
    await browser.$('.stage-host canvas').waitForExist({ timeout: 15_000 });
    const { boxOf, click } = canvasDriver(program, windowId);
    await click(await boxOf('[data-testid="tool-add-frame"]'), 0.5, 0.5);
    const frames = () =>
      Object.keys((JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: { slotRects?: object }[] }).spreads[0].slotRects ?? {}).length;
    await waitForValue(browser, frames, (n) => n === 1, 'the button added no frame to the spread');

    // The shape tool's menu: a kind chosen there is what the button then shows and what a drag draws.
    await click(await boxOf('[data-testid="tool-shape"]'), 0.5, 0.5);
    await browser.$('[data-testid="tool-shape-menu"]').waitForExist({ timeout: 5_000 });
    expect(await browser.$('[data-testid="tool-shape-menu"]').getText()).toContain('Trái tim');
    await click(await boxOf('[data-testid="tool-shape-menu"] [data-kind="heart"]'), 0.5, 0.5);
    await browser.$('[data-testid="tool-shape-menu"]').waitForExist({ timeout: 5_000, reverse: true });
    expect(await browser.$('[data-testid="tool-shape"]').getText()).toBe('♥');
    expect(await browser.$('[data-testid="tool-shape"]').getAttribute('class')).toBe('active');
    const { drag, hostBox } = canvasDriver(program, windowId);
    await drag(await hostBox(), [0.1, 0.2], [0.25, 0.6]);
    const shapes = () =>
      ((JSON.parse(readFileSync(albumPath, 'utf8')) as { spreads: { elements?: { vector?: { shape?: string } }[] }[] }).spreads[0].elements ?? []).map((e) => e.vector?.shape);
    await waitForValue(browser, shapes, (list) => list.includes('heart'), 'the drag drew no heart');

    // The loupe's caret opens its options; a size and a zoom chosen there are marked when it opens again.
    const loupeMenu = '[data-testid="tool-loupe-menu"]';
    for (const kind of ['zoom-200', 'size-s']) {
      await click(await boxOf('[data-testid="tool-loupe-caret"]'), 0.5, 0.5);
      await browser.$(loupeMenu).waitForExist({ timeout: 5_000 });
      await click(await boxOf(`${loupeMenu} [data-kind="${kind}"]`), 0.5, 0.5);
      await browser.$(loupeMenu).waitForExist({ timeout: 5_000, reverse: true });
    }
    await click(await boxOf('[data-testid="tool-loupe-caret"]'), 0.5, 0.5);
    expect(await browser.$(`${loupeMenu} [data-kind="zoom-200"]`).getText()).toBe('✓ 200 %');
    expect(await browser.$(`${loupeMenu} [data-kind="size-s"]`).getText()).toBe('✓ Nhỏ');
    expect(await browser.$(`${loupeMenu} [data-kind="zoom-100"]`).getText()).toBe('100 %');
  }, 90_000);
});
