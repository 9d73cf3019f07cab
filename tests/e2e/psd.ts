// A tiny PSD writer for fixtures: an 8-bit RGB document of solid-colour
// rectangular layers, uncompressed, with its merged image. Layers may stand in
// named groups, be hidden, or carry a text as a type layer does.

export type Rgba = [number, number, number, number];

export interface PsdLayer {
  name: string;
  top: number;
  left: number;
  bottom: number;
  right: number;
  rgba: Rgba;
  hidden?: boolean;
  // Written as the layer's type tool data, so readers take it for a text layer.
  text?: string;
}

// A group and its members, bottom-most first.
export interface PsdGroup {
  group: string;
  children: PsdNode[];
}

export type PsdNode = PsdLayer | PsdGroup;

const isGroup = (node: PsdNode): node is PsdGroup => 'group' in node;

const u16 = (n: number) => {
  const b = Buffer.alloc(2);
  b.writeUInt16BE(n);
  return b;
};
const i16 = (n: number) => {
  const b = Buffer.alloc(2);
  b.writeInt16BE(n);
  return b;
};
const u32 = (n: number) => {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(n);
  return b;
};
const i32 = (n: number) => {
  const b = Buffer.alloc(4);
  b.writeInt32BE(n);
  return b;
};

// A Pascal string padded to a multiple of four bytes, its length byte included.
function pascalName(name: string): Buffer {
  const bytes = Buffer.from(name, 'latin1');
  const total = Math.ceil((bytes.length + 1) / 4) * 4;
  const out = Buffer.alloc(total);
  out[0] = bytes.length;
  bytes.copy(out, 1);
  return out;
}

// The channels a layer stores: transparency first, then red, green, blue.
const CHANNELS: [id: number, rgbaIndex: number][] = [
  [-1, 3],
  [0, 0],
  [1, 1],
  [2, 2],
];

function infoBlock(key: string, data: Buffer): Buffer {
  return Buffer.concat([Buffer.from(`8BIM${key}`, 'latin1'), u32(data.length), data]);
}

const f64 = (n: number) => {
  const b = Buffer.alloc(8);
  b.writeDoubleBE(n);
  return b;
};

// The type tool block as far as readers look: transform, then the text descriptor's "Txt " value.
function typeBlock(text: string): Buffer {
  const utf16 = Buffer.from(text, 'utf16le').swap16();
  return infoBlock(
    'TySh',
    Buffer.concat([
      u16(1),
      ...[1, 0, 0, 1, 10, 20].map(f64),
      u16(50),
      u32(16),
      Buffer.from('Txt TEXT', 'latin1'),
      u32(text.length),
      utf16,
    ]),
  );
}

// A group's record (type 1, open) sits above its members and the divider (type 3) below them.
interface LayerEntry {
  layer: PsdLayer;
  section?: number;
}

function records(nodes: PsdNode[]): LayerEntry[] {
  const empty = { top: 0, left: 0, bottom: 0, right: 0, rgba: [0, 0, 0, 0] as Rgba };
  return nodes.flatMap((node): LayerEntry[] =>
    isGroup(node)
      ? [
          { layer: { ...empty, name: '</Layer group>' }, section: 3 },
          ...records(node.children),
          { layer: { ...empty, name: node.group }, section: 1 },
        ]
      : [{ layer: node }],
  );
}

function layerRecord({ layer, section }: LayerEntry): Buffer {
  const size = (layer.bottom - layer.top) * (layer.right - layer.left);
  const blocks = [
    ...(section === undefined ? [] : [infoBlock('lsct', u32(section))]),
    ...(layer.text === undefined ? [] : [typeBlock(layer.text)]),
  ];
  const extra = Buffer.concat([u32(0), u32(0), pascalName(layer.name), ...blocks]);
  return Buffer.concat([
    i32(layer.top),
    i32(layer.left),
    i32(layer.bottom),
    i32(layer.right),
    u16(CHANNELS.length),
    ...CHANNELS.flatMap(([id]) => [i16(id), u32(2 + size)]),
    Buffer.from(section === undefined ? '8BIMnorm' : '8BIMpass', 'latin1'),
    Buffer.from([255, 0, layer.hidden ? 2 : 0, 0]), // opacity, clipping, flags (bit 1: hidden), filler
    u32(extra.length),
    extra,
  ]);
}

function layerPixels(layer: PsdLayer): Buffer {
  const size = (layer.bottom - layer.top) * (layer.right - layer.left);
  return Buffer.concat(CHANNELS.map(([, index]) => Buffer.concat([u16(0), Buffer.alloc(size, layer.rgba[index])])));
}

// The layers bottom-most first; the merged image is each pixel's top-most visible layer colour over white.
export function solidLayersPsd(width: number, height: number, nodes: PsdNode[]): Buffer {
  const all = records(nodes);
  const layers = all.filter((r) => r.section === undefined && !r.layer.hidden).map((r) => r.layer);
  let info = Buffer.concat([i16(all.length), ...all.map(layerRecord), ...all.map((r) => layerPixels(r.layer))]);
  if (info.length % 2) info = Buffer.concat([info, Buffer.alloc(1)]);
  const layerSection = Buffer.concat([u32(info.length), info, u32(0)]);
  const planes = [0, 1, 2].map(() => Buffer.alloc(width * height, 255));
  for (const layer of layers) {
    for (let y = Math.max(0, layer.top); y < Math.min(height, layer.bottom); y++)
      for (let x = Math.max(0, layer.left); x < Math.min(width, layer.right); x++)
        for (let c = 0; c < 3; c++) planes[c][y * width + x] = layer.rgba[c];
  }
  return Buffer.concat([
    Buffer.from('8BPS', 'latin1'),
    u16(1),
    Buffer.alloc(6),
    u16(3),
    u32(height),
    u32(width),
    u16(8),
    u16(3),
    u32(0), // colour mode data
    u32(0), // image resources
    u32(layerSection.length),
    layerSection,
    u16(0),
    ...planes,
  ]);
}
