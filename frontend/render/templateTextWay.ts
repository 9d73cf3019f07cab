// How a template text reaches the printed picture. The plates may already show
// it, it may have a picture of its own, it may be cut out of the plate that
// shows it and put at its edited place, or it is laid out live. Drawing a
// picture can fail (an image that does not load), so the answer is the list
// of ways to try in order; the last one always succeeds.
import type { TextEdit } from '../album/model';
import { isLightTextEdit } from '../album/templateTexts';
import type { TemplateText } from '../templates';

export type TemplateTextWay =
  /** The text's own picture (`imgSrc` in its `img` box), tinted by an edited colour. */
  | 'image'
  /** Nothing to draw: a plate shows the text where the template put it. */
  | 'inPlate'
  /** The text's region cut out of its text plate, drawn at the edited place. */
  | 'cutFromPlate'
  /** The print's hi-res background replaces the plates and the font is missing: picture, else cut-out. */
  | 'missingFontPicture'
  /** The edit removed the text. */
  | 'deleted'
  /** Laid out and drawn from its content and font. */
  | 'live';

/** What the spread and its template say about how their texts can be drawn. */
export interface TextModes {
  /** The plates do not carry the texts (or the hi-res background replaces them). */
  liveTexts: boolean;
  /** The print's hi-res background replaces the plates, which then do not show the texts. */
  hiresBg: boolean;
  /** The plates show the texts and no background photo covers them. */
  platesShowTexts: boolean;
  /** The plates show the texts and every text with content has its own picture. */
  allBaked: boolean;
}

export interface TextFacts {
  text: TemplateText;
  edit: TextEdit | undefined;
  /** A photo later in the layer order covers the text. */
  underPhoto: boolean;
  /** The text's font is not installed. */
  fontMissing: boolean;
}

export function templateTextWays(modes: TextModes, facts: TextFacts): TemplateTextWay[] {
  const { text, edit, underPhoto, fontMissing } = facts;
  const rotated = typeof text.rotDeg === 'number' && text.rotDeg !== 0;
  const lightWithColour = isLightTextEdit(edit, text, fontMissing, true);
  const simple = !edit || (isLightTextEdit(edit, text, fontMissing, false) && !rotated);
  const ways: TemplateTextWay[] = [];

  // Over the print's hi-res background the text's own picture is what the
  // screen showed; typesetting it again would print another text.
  const hasPicture = !!text.imgSrc && !!text.img;
  if (
    hasPicture &&
    !edit?.deleted &&
    (!edit || lightWithColour) &&
    (modes.allBaked || (modes.liveTexts && modes.hiresBg))
  )
    ways.push('image');
  if (!modes.liveTexts && !edit && !underPhoto && !modes.allBaked) return [...ways, 'inPlate'];
  if (!modes.liveTexts && edit && simple && !underPhoto && modes.platesShowTexts) ways.push('cutFromPlate');
  if (modes.liveTexts && modes.hiresBg && simple && fontMissing) ways.push('missingFontPicture');
  ways.push(edit?.deleted ? 'deleted' : 'live');
  return ways;
}
