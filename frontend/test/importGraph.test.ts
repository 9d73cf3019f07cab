// The page's modules and folders import each other without a cycle. Type-only
// imports count: a cycle the compiler erases still ties the modules together.
// (ESLint's import-x/no-cycle skips them and takes twenty seconds; this takes
// milliseconds.)
import fs from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const PAGE = path.resolve(import.meta.dirname, '..');

function pageModules(dir = PAGE): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name === 'node_modules' || entry.name === 'dist') return [];
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return pageModules(full);
    return /\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

// Module → the page modules it imports or re-exports from.
function importGraph(files: readonly string[]): Map<string, string[]> {
  const known = new Set(files);
  const resolve = (from: string, spec: string) => {
    const base = path.resolve(path.dirname(from), spec);
    return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((f) => known.has(f));
  };
  const graph = new Map<string, string[]>();
  for (const file of files) {
    const source = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest);
    const targets = source.statements.flatMap((s) =>
      (ts.isImportDeclaration(s) || ts.isExportDeclaration(s)) &&
      s.moduleSpecifier &&
      ts.isStringLiteral(s.moduleSpecifier) &&
      s.moduleSpecifier.text.startsWith('.')
        ? [resolve(file, s.moduleSpecifier.text)].filter((t): t is string => !!t)
        : [],
    );
    graph.set(file, targets);
  }
  return graph;
}

// The strongly connected groups of more than one node (Tarjan).
function cycles<T>(graph: ReadonlyMap<T, readonly T[]>): T[][] {
  let next = 0;
  const index = new Map<T, number>();
  const low = new Map<T, number>();
  const stack: T[] = [];
  const found: T[][] = [];
  const visit = (v: T) => {
    index.set(v, next);
    low.set(v, next);
    next += 1;
    stack.push(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (stack.includes(w)) {
        low.set(v, Math.min(low.get(v)!, index.get(w)!));
      }
    }
    if (low.get(v) === index.get(v)) {
      const group: T[] = [];
      let w: T;
      do {
        w = stack.pop()!;
        group.push(w);
      } while (w !== v);
      if (group.length > 1) found.push(group.reverse());
    }
  };
  for (const v of graph.keys()) if (!index.has(v)) visit(v);
  return found;
}

// A file's folder, and its sub-folder when it lies in one (editor/rules,
// render/export): sub-folders of one folder may import each other, but
// without a cycle either.
const folderOf = (file: string) => path.relative(PAGE, file).split(path.sep)[0];
const subFolderOf = (file: string) => path.dirname(path.relative(PAGE, file));

function folderGraph(graph: ReadonlyMap<string, readonly string[]>, of: (file: string) => string) {
  const folders = new Map<string, string[]>();
  for (const [file, targets] of graph) {
    const from = of(file);
    const list = folders.get(from) ?? [];
    for (const target of targets) if (of(target) !== from && !list.includes(of(target))) list.push(of(target));
    folders.set(from, list);
  }
  return folders;
}

describe('import graph', () => {
  it('finds the cycles of a graph', () => {
    const cases: [Record<string, string[]>, string[][]][] = [
      [{ a: ['b'], b: ['c'], c: [] }, []],
      [{ a: ['b'], b: ['a'], c: ['a'] }, [['a', 'b']]],
      [{ a: ['b'], b: ['c'], c: ['a'], d: ['d'] }, [['a', 'b', 'c']]],
    ];
    for (const [graph, expected] of cases) {
      expect(cycles(new Map(Object.entries(graph))).map((group) => [...group].sort())).toEqual(expected);
    }
  });

  const graph = importGraph(pageModules());

  it('has no cycle between modules, type-only imports included', () => {
    // The walk saw the page's imports at all.
    expect([...graph.values()].flat().length).toBeGreaterThan(200);
    const found = cycles(graph).map((group) => group.map((file) => path.relative(PAGE, file)));
    expect(found).toEqual([]);
  });

  it('has no cycle between folders', () => {
    expect(cycles(folderGraph(graph, folderOf))).toEqual([]);
  });

  it('has no cycle between sub-folders', () => {
    const folders = folderGraph(graph, subFolderOf);
    // The walk saw the editor's sub-folders at all.
    expect([...folders.keys()]).toContain(path.join('editor', 'rules'));
    expect(cycles(folders)).toEqual([]);
  });
});
