// Pictures for drawing on a canvas. The program's files come from the asset scheme, an origin
// other than the page's; asked for with CORS, which the scheme answers, a canvas that draws
// them stays readable, so exports, copies and colour picks can read its pixels back.
export function canvasPicture(): HTMLImageElement {
  const image = new Image();
  image.crossOrigin = 'anonymous';
  return image;
}

/** The picture at the URL, decoded before it is first drawn: the decode runs off the page's thread. */
export async function decodedPicture(url: string): Promise<HTMLImageElement> {
  const image = canvasPicture();
  image.src = url;
  await image.decode();
  return image;
}
