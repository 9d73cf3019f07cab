import { joinPath, path } from '../host';

export type PackKind = 'layout' | 'typo' | 'element';

// Where the pack download keeps the pack of one kind.
export async function packsFolder(kind: PackKind): Promise<string> {
  return joinPath(await path.appLocalDataDir(), 'packs', kind);
}
