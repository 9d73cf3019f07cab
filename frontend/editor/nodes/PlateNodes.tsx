// The nodes that fill the spread behind and between the layers: a template
// plate over the whole stage (with holes cut where edited texts stood), a
// plate image in a rectangle, and the spread's background photo. None of
// them takes the pointer.
import Konva from 'konva';
import { useLayoutEffect, useRef } from 'react';
import { Group, Image as KImage, Rect } from 'react-konva';
import type { BackgroundTransform, ImageMeta, Rect as Box } from '../../album/model';
import { placeBackgroundPhoto } from '../../render/bgPlacement';
import { useDisplayImage, useLoadedImage } from './canvasImages';
import type { LayerBlend } from './PhotoSlotNode';

export interface PlateImageProps {
  url: string;
  w: number;
  h: number;
  blend?: LayerBlend;
  holes?: readonly Box[];
}

// Holes compared by their whole-pixel positions and sizes.
const holesKey = (holes: readonly Box[]) => holes.map((r) => [r.x, r.y, r.w, r.h].map(Math.round).join(',')).join(';');

export function PlateImage({ url, w, h, blend, holes = [] }: PlateImageProps) {
  const image = useLoadedImage(url);
  const groupRef = useRef<Konva.Group>(null);
  const key = holesKey(holes);
  // The cut-outs must erase the plate only, so the group is drawn off screen first.
  useLayoutEffect(() => {
    const group = groupRef.current;
    if (!group) return;
    group.clearCache();
    if (image && key) group.cache({ x: 0, y: 0, width: w, height: h });
    group.getLayer()?.batchDraw();
  }, [image, key, w, h, blend]);
  if (!image) return null;
  if (!holes.length)
    return (
      <KImage
        image={image}
        width={w}
        height={h}
        globalCompositeOperation={blend}
        listening={false}
        perfectDrawEnabled={false}
      />
    );
  return (
    <Group ref={groupRef} globalCompositeOperation={blend} listening={false}>
      <KImage image={image} width={w} height={h} listening={false} perfectDrawEnabled={false} />
      {holes.map((r, i) => (
        <Rect
          key={i}
          x={r.x}
          y={r.y}
          width={r.w}
          height={r.h}
          fill="#000"
          globalCompositeOperation="destination-out"
          listening={false}
          perfectDrawEnabled={false}
        />
      ))}
    </Group>
  );
}

export interface PlainPlateImageProps {
  url: string;
  x?: number;
  y?: number;
  w: number;
  h: number;
  blend?: LayerBlend;
}

export function PlainPlateImage({ url, x = 0, y = 0, w, h, blend }: PlainPlateImageProps) {
  const image = useLoadedImage(url);
  if (!image) return null;
  return (
    <KImage
      image={image}
      x={x}
      y={y}
      width={w}
      height={h}
      globalCompositeOperation={blend}
      listening={false}
      perfectDrawEnabled={false}
    />
  );
}

export interface BackgroundPhotoNodeProps {
  img?: ImageMeta | null;
  w: number;
  h: number;
  t?: BackgroundTransform | null;
}

// The background edit layer finds the photo by this name and moves it directly.
export const BG_PHOTO_NAME = 'bg-photo';

export function BackgroundPhotoNode({ img, w, h, t }: BackgroundPhotoNodeProps) {
  const source = useDisplayImage(img?.path, img?.thumb);
  const image = useLoadedImage(img ? source.url : null);
  if (!img || !image) return null;
  const photoW = img.width > 0 ? img.width : image.naturalWidth;
  const photoH = img.height > 0 ? img.height : image.naturalHeight;
  const r = placeBackgroundPhoto(photoW, photoH, w, h, t);
  if (!r) return null;
  return (
    <KImage
      name={BG_PHOTO_NAME}
      image={image}
      x={r.x}
      y={r.y}
      width={r.w}
      height={r.h}
      listening={false}
      perfectDrawEnabled={false}
    />
  );
}
