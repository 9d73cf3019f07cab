// Wrappers of the photo, export and PSD commands. Each answers the command's
// promise unchanged: a failure reaches the caller with the command's text.
import { invoke } from '../host';
import type { ImageMeta, OutPsd } from './records';

// One file of an export: its name in the output folder and its bytes in base64.
export interface ExportFile {
  name: string;
  b64: string;
}

export const pathIds = (paths: readonly string[]) => invoke<string[]>('path_ids', { paths });
export const reloadImage = (path: string) => invoke<ImageMeta>('reload_image', { path });
export const listImageFiles = (path: string) => invoke<string[]>('list_image_files', { path });
export const writeExport = (dir: string, files: readonly ExportFile[]) =>
  invoke<string>('write_export', { dir, files });
export const writeUserElement = (dir: string, name: string, b64: string) =>
  invoke<string>('write_user_element', { dir, name, b64 });
export const psdExtractLayers = (path: string, outDir: string) =>
  invoke<OutPsd>('psd_extract_layers', { path, outDir });
export const importPsdLayout = (psd: string, outDir: string, id: string) =>
  invoke<number>('import_psd_layout', { psd, outDir, id });
/** Whether the builder folder holds the external build tool; never fails. */
export const resourceBuilderOk = (builderDir: string) => invoke<boolean>('resource_builder_ok', { builderDir });
/** Rebuilds one pack item with the external build tool; answers the tool's result line, or "". */
export const rebuildPackItem = (builderDir: string, kind: string, psd: string, outDir: string, id: string) =>
  invoke<string>('rebuild_pack_item', { builderDir, kind, psd, outDir, id });
