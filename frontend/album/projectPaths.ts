// Paths of project files and their backups. On this system "/" is the only
// separator; a backslash is an ordinary character of a file name.

const BACKUP_FOLDER = 'Sao lưu Kalemo';

const BACKUP_SUFFIX = /\.backup-\d+$/;
const ALBUM_EXTENSION = /\.album$/i;

export function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

// The folder a path lies in: the text before its last "/", "" for a bare name.
export function folderOfPath(path: string): string {
  return path.slice(0, Math.max(0, path.lastIndexOf('/')));
}

// The display name of a project: its file name without a final ".album".
export function projectNameOf(path: string): string {
  return lastSegment(path).replace(ALBUM_EXTENSION, '');
}

// The project a file belongs to: a backup inside "Sao lưu Kalemo" belongs to
// the project beside that folder; any other file to itself, without a backup suffix.
export function projectPathOf(path: string): string {
  const bare = path.replace(BACKUP_SUFFIX, '');
  const cut = bare.lastIndexOf('/');
  if (cut < 0) return bare;
  const folder = bare.slice(0, cut);
  const file = bare.slice(cut + 1);
  const folderCut = folder.lastIndexOf('/');
  if (folder.slice(folderCut + 1).normalize('NFC') !== BACKUP_FOLDER.normalize('NFC')) return bare;
  const parent = folderCut < 0 ? '.' : folder.slice(0, folderCut);
  return `${parent}/${file}`;
}

// Backup k (1 to 5) of a project, in "Sao lưu Kalemo" beside it.
export function backupPathOf(projectPath: string, k: number): string {
  const cut = projectPath.lastIndexOf('/');
  const folder = cut < 0 ? '.' : projectPath.slice(0, cut);
  const file = projectPath.slice(cut + 1);
  return `${folder}/${BACKUP_FOLDER}/${file}.backup-${k}`;
}
