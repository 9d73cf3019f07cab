// How font names are compared: names that differ only in case, blanks, "-" and
// "_" name one font (Playfair Display, playfair-display, PlayfairDisplay).

export const fontKey = (name: string): string => name.toLowerCase().replace(/[\s\-_]+/g, '');

/** The key of the table of known fonts: only ASCII digits and letters are kept. */
export const substituteKey = (name: string): string => name.toLowerCase().replace(/[^0-9a-z]/g, '');
