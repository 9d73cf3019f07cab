// The in-memory clipboards of the editor: not part of the album, never undone.
import type { AddedText, ElementRef, SlotRect, SlotTransform, Spread, TextEdit, TypoRef } from './model';
import type { ImageMeta } from '../shared/records';
import type { TemplateGeometry } from './templateTypes';
import { declareProviderHook } from '../shared/providers';

export type ClipboardItem =
  | { kind: 'slot'; rect: SlotRect; imageId: string; transform?: SlotTransform }
  | { kind: 'text'; text: Omit<AddedText, 'id'> }
  | { kind: 'typo'; typo: Omit<TypoRef, 'id'> }
  | { kind: 'element'; element: Omit<ElementRef, 'id'> };

export type SpreadDesign = Omit<Spread, 'id' | 'isCover' | 'pages'>;

// What "Mine" and other callers hand in is read with care when pasted: it may
// come from another album, or from a file.
export type ClipboardData =
  | { kind: 'spread'; design: SpreadDesign; images: ImageMeta[] }
  | { kind: 'objects'; fromSpreadId: string; items: ClipboardItem[]; images: ImageMeta[] };

let clipboard: ClipboardData | null = null;

export const peekClipboard = (): ClipboardData | null => clipboard;

export function setClipboardData(data: ClipboardData | null): void {
  clipboard = data;
}

// The style of one layer, to be laid onto others.
export type TextStyle = Pick<
  TextEdit,
  | 'font'
  | 'color'
  | 'tracking'
  | 'lineHeight'
  | 'caps'
  | 'bold'
  | 'italic'
  | 'vertical'
  | 'opacity'
  | 'align'
  | 'valign'
  | 'scaleX'
  | 'scaleY'
>;

export type LayerStyle =
  | { kind: 'photo'; photo: Omit<SlotTransform, 'zoom' | 'panX' | 'panY'> }
  | { kind: 'text'; text: TextStyle }
  | { kind: 'element'; element: { opacity?: number } };

let layerStyle: LayerStyle | null = null;

export const peekLayerStyle = (): LayerStyle | null => layerStyle;

export function setLayerStyle(style: LayerStyle | null): void {
  layerStyle = style;
}

// A template text pictured as an image: what copying it as a snapshot needs.
export interface TextSnapshot {
  dataUrl: string;
  ratioWH: number;
  x: number;
  y: number;
  w: number;
}

export type TextSnapshotMaker = (
  template: TemplateGeometry,
  spread: Pick<Spread, 'textEdits'>,
  textIndex: number,
) => Promise<TextSnapshot | undefined>;

// Drawing needs the page's canvas, which the editor owns: it registers the
// maker while it runs. Nothing registered, no snapshot.
let snapshotMaker: TextSnapshotMaker | null = null;

export function setTextSnapshotMaker(maker: TextSnapshotMaker | null): void {
  snapshotMaker = maker;
}

export const textSnapshotMaker = (): TextSnapshotMaker | null => snapshotMaker;
declareProviderHook('textSnapshotMaker', () => snapshotMaker !== null);
