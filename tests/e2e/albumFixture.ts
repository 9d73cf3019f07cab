// Album pieces as a project file stores them, for tests that write an album before opening it.

// A text the user added, at a fraction `x` of the spread's width.
const addedText = (id: string, x: number) => ({
  id,
  content: id,
  font: "Arial",
  color: "#000000",
  sizeFrac: 0.05,
  align: "center",
  valign: "top",
  tracking: 0,
  lineHeight: 1.12,
  caps: "none",
  x,
  y: 0.4,
});

// A spread without a layout or photos, holding two added texts side by side.
export const spreadWithTexts = (
  id: string,
  [left, right]: [string, string],
) => ({
  id,
  templateId: "",
  margin: 0,
  imageIds: [],
  transforms: {},
  textEdits: {},
  addedTexts: [addedText(left, 0.2), addedText(right, 0.6)],
  typos: [],
});
