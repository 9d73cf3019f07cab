import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { pickFolder } from './folderPicker';

let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
});

describe('pickFolder', () => {
  it.each([
    ['/home/u/Ảnh', '/home/u/Ảnh'],
    [null, null],
    [['/a', '/b'], null],
    ['', null],
  ])('answers %j as %j', async (answer, picked) => {
    host.dialogAnswers.push(answer);
    await expect(pickFolder()).resolves.toBe(picked);
    expect(host.calls[0]).toEqual({ cmd: 'plugin:dialog|open', args: { directory: true, multiple: false } });
  });
});
