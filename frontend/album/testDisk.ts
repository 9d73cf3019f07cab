// A project-file disk for unit tests: `open_project` and `save_project`
// answered from a map, with each save's text recorded in order.
import type { MemoryHost } from '../host/memory';

export interface TestDisk {
  files: Map<string, string>;
  saves: { path: string; content: string }[];
  // Makes the next saves wait until the returned function is called.
  holdSaves(): () => void;
  failSaves(text: string | null): void;
}

export function installTestDisk(host: MemoryHost): TestDisk {
  let gate: Promise<void> | null = null;
  let failure: string | null = null;
  const disk: TestDisk = {
    files: new Map(),
    saves: [],
    holdSaves() {
      let open!: () => void;
      gate = new Promise((resolve) => (open = resolve));
      return () => {
        gate = null;
        open();
      };
    },
    failSaves(text) {
      failure = text;
    },
  };
  host.handle('open_project', ({ path }) => {
    const text = disk.files.get(path);
    if (text === undefined) throw new Error(`Mở lỗi: No such file or directory (os error 2)`);
    return text;
  });
  host.handle('save_project', async ({ path, content }) => {
    if (gate) await gate;
    if (failure !== null) throw new Error(failure);
    disk.saves.push({ path, content });
    disk.files.set(path, content);
    return null;
  });
  host.handle('update_recent_menu', () => null);
  return disk;
}
