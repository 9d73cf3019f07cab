// A template store server for the window tests: plain HTTP on the loopback address,
// answering the program's catalogue, index and item requests from what a test
// published. An item's archive may be held back part way, so a test sees what the
// window shows while it downloads.
import { createHash } from 'node:crypto';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { gzipSync } from 'node:zlib';

export type StoreKind = 'layout' | 'typo' | 'element' | 'font';
export type StoreFiles = readonly (readonly [name: string, data: Buffer])[];

export const sha256 = (data: Buffer) => createHash('sha256').update(data).digest('hex');

// Gzip of "KQB1" and then each entry: u32 LE name length, name, u64 LE data length, data.
export function storeArchive(entries: StoreFiles): Buffer {
  const parts: Buffer[] = [Buffer.from('KQB1')];
  for (const [name, data] of entries) {
    const encoded = Buffer.from(name, 'utf8');
    const nameLength = Buffer.alloc(4);
    nameLength.writeUInt32LE(encoded.length);
    const dataLength = Buffer.alloc(8);
    dataLength.writeBigUInt64LE(BigInt(data.length));
    parts.push(nameLength, encoded, dataLength, data);
  }
  return gzipSync(Buffer.concat(parts));
}

const listed = (files: StoreFiles) => files.map(([path, data]) => ({ path, size: data.length, sha256: sha256(data) }));

export interface StoreItem {
  cat: string;
  id: string;
  /** The payload's files: what the item lists and its archive holds. */
  files: StoreFiles;
}

interface Published {
  catalog: string;
  index?: Buffer;
}

interface Payload {
  archive: Buffer;
  ph: string;
}

// An item whose archive stops after its first half until the test lets it go on.
interface Held {
  release: () => void;
  released: Promise<void>;
  reached: boolean;
}

export interface FakeStore {
  base: string;
  token: string;
  /** Publishes a kind's catalogue with its items (and their payloads), and its index files when given. */
  publish(kind: StoreKind, items: readonly StoreItem[], indexFiles?: StoreFiles): void;
  /**
   * Holds back the rest of the item's archive once its first half is sent; `reached` tells
   * whether a download got that far, and `release` sends the rest, in small pieces.
   */
  holdItem(cat: string, id: string): { reached: () => boolean; release: () => void };
  /** The item requests that named this obj. */
  itemRequests(cat: string, id: string): number;
  stop(): Promise<void>;
}

const objOf = (cat: string, id: string) => `${cat}-${id}`;

export async function startFakeStore(): Promise<FakeStore> {
  const token = 'e2e-store-token-fake';
  const catalogs = new Map<string, Published>();
  const payloads = new Map<string, Payload>();
  const held = new Map<string, Held>();
  const itemLog: string[] = [];

  const answer = (res: http.ServerResponse, status: number, body: Buffer | string, headers: Record<string, string> = {}) => {
    const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body);
    res.writeHead(status, { 'content-length': String(bytes.length), connection: 'close', ...headers });
    res.end(bytes);
  };

  async function sendHeld(res: http.ServerResponse, payload: Payload, hold: Held) {
    const { archive } = payload;
    res.writeHead(200, { 'content-length': String(archive.length), connection: 'close', 'x-kq-ph': payload.ph });
    const half = Math.floor(archive.length / 2);
    res.write(archive.subarray(0, half));
    hold.reached = true;
    await hold.released;
    const piece = Math.max(1, Math.ceil((archive.length - half) / 8));
    for (let at = half; at < archive.length; at += piece) {
      res.write(archive.subarray(at, Math.min(archive.length, at + piece)));
      await new Promise((r) => setTimeout(r, 50));
    }
    res.end();
  }

  function handle(path: string, body: Record<string, unknown>, res: http.ServerResponse) {
    if (body.token !== token) return answer(res, 401, '{"reason":"BAD_TOKEN"}');
    if (path === '/v3/kho/catalog') {
      const published = catalogs.get(String(body.kind));
      const part = body.part === 'index' ? published?.index : published?.catalog;
      return part ? answer(res, 200, part) : answer(res, 404, '{"reason":"NOT_FOUND"}');
    }
    if (path === '/v3/kho/item') {
      const obj = String(body.obj);
      itemLog.push(obj);
      const payload = payloads.get(obj);
      if (!payload) return answer(res, 404, '{"reason":"NOT_FOUND"}');
      const hold = held.get(obj);
      if (hold) return void sendHeld(res, payload, hold);
      return answer(res, 200, payload.archive, { 'x-kq-ph': payload.ph });
    }
    answer(res, 404, 'no such path');
  }

  const server = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      let body: Record<string, unknown> = {};
      try {
        body = JSON.parse(Buffer.concat(chunks).toString('utf8')) as Record<string, unknown>;
      } catch {
        // answered as a request without a token
      }
      handle(req.url ?? '', body, res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    base: `http://127.0.0.1:${port}`,
    token,
    publish(kind, items, indexFiles) {
      const entries = items.map(({ cat, id, files }) => {
        const archive = storeArchive(files);
        const obj = objOf(cat, id);
        const ph = sha256(Buffer.from(obj));
        payloads.set(obj, { archive, ph });
        return { cat, id, obj, ph, size: archive.length, sha256: sha256(archive), files: listed(files) };
      });
      const catalog: Record<string, unknown> = { format: 3, kind, version: 'e2e-1', items: entries };
      let index: Buffer | undefined;
      if (indexFiles) {
        index = storeArchive(indexFiles);
        catalog.index = { size: index.length, sha256: sha256(index), files: listed(indexFiles) };
      }
      catalogs.set(kind, { catalog: JSON.stringify(catalog), index });
    },
    holdItem(cat, id) {
      let release!: () => void;
      const released = new Promise<void>((r) => (release = r));
      const hold: Held = { release, released, reached: false };
      held.set(objOf(cat, id), hold);
      return { reached: () => hold.reached, release };
    },
    itemRequests: (cat, id) => itemLog.filter((obj) => obj === objOf(cat, id)).length,
    stop() {
      for (const hold of held.values()) hold.release();
      server.closeAllConnections();
      return new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
