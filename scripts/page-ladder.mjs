#!/usr/bin/env node
// Puts the page's files on the rungs of its dependency ladder (frontend/README.md)
// and rewrites every relative specifier that points across a move.
//
// Re-runnable: files that are already where the table puts them are left alone,
// and every specifier is resolved against the importer's location before the
// moves, so files this table does not know (new ones) are rewritten too.
// Running it a second time changes nothing.
//
//   node scripts/page-ladder.mjs            move, rewrite, report
//   node scripts/page-ladder.mjs --dry-run  report only

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { LADDER } from '../frontend/eslint.config.js';

const posix = path.posix;

// ---------------------------------------------------------------------------
// The mapping. Paths are relative to frontend/. The tables hold the move under
// way; once it is committed its rows go, so a finished move leaves them empty.

// Files put into a sub-folder of their folder, by subject: sub-folder → the
// names of the files in the folder above it (a file's tests move with it, as
// below), e.g. `'editor/panels': ['LayersPanel.tsx']`.
const SUBFOLDERS = {};

// Single files, old path → new path. A file's tests (x.test.ts, x.test.tsx,
// x.browser.test.ts, x.browser.test.tsx) move with it, e.g.
// `['app/focus.ts', 'shared/focus.ts']`.
const FILE_MOVES = [
  ...Object.entries(SUBFOLDERS).flatMap(([sub, names]) =>
    names.map((name) => [posix.join(posix.dirname(sub), name), posix.join(sub, name)]),
  ),
];

// Folder rules for files the list above does not name: a glob on the old path
// (`*` stays inside one folder) and the folder the file goes to, e.g.
// `['album/*.tsx', 'app/']`.
const FOLDER_RULES = [];

// Declarations that move out of a file (paths after the moves). The source file
// keeps re-exporting them so callers need no change; importers in a lower rung
// than the source, and the files in `retargetIn`, import them from the new file:
// `{ from, to, header?, names: [...], retargetIn?: [...] }`.
const DECLARATION_MOVES = [];

// Files whose forwarding re-exports go, once the moves are done (paths after
// the moves): every importer of a forwarded name imports it from the module
// that declares it, and the re-export is dropped; a file left without code is
// deleted. Doors kept on purpose (`album/catalog.ts`, which tests replace with
// fixtures, and the folder indexes) are not listed.
const DROPPED_FORWARDS = [];

// Small text edits a move cannot make (paths after the moves). Each is applied
// when `find` is present; imports left unused by it are dropped:
// `{ file, find, replace }`.
const PATCHES = [];

// The rungs, bottom first, as the lint config writes them. Used only to decide
// which importers of a moved declaration must stop importing it from its old file.
const RANK = Object.fromEntries(LADDER.flatMap((rung, level) => rung.map((folder) => [folder, level])));

// ---------------------------------------------------------------------------

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const PAGE = path.join(ROOT, 'frontend');
const ts = createRequire(path.join(PAGE, 'package.json'))('typescript');
const dryRun = process.argv.includes('--dry-run');

const SOURCE_EXT = /\.(ts|tsx|mts|cts)$/;
const RESOLVE_EXTS = ['.ts', '.tsx', '.mts', '.js', '.jsx', '.mjs', '.json'];
const TEST_SUFFIXES = ['.test', '.browser.test'];
const CONFIG_FILE = /(^|\/)(vite|vitest)\.config\.ts$/;

const rel = (abs) => path.relative(ROOT, abs).split(path.sep).join('/');
const pageRel = (repoPath) => posix.relative('frontend', repoPath);
const fromPage = (p) => posix.join('frontend', p);
const read = (repoPath) => fs.readFileSync(path.join(ROOT, repoPath), 'utf8');
const exists = (repoPath) => fs.existsSync(path.join(ROOT, repoPath));
function write(repoPath, text) {
  if (dryRun) return;
  fs.mkdirSync(path.dirname(path.join(ROOT, repoPath)), { recursive: true });
  fs.writeFileSync(path.join(ROOT, repoPath), text);
}

function listFiles() {
  const out = execFileSync('git', ['ls-files', '-co', '--exclude-standard', '--', 'frontend', 'tests/e2e'], {
    cwd: ROOT,
    encoding: 'utf8',
  });
  return out
    .split('\n')
    .filter(Boolean)
    .filter((f) => !/(^|\/)(node_modules|dist)\//.test(f) && exists(f));
}

function globToRegExp(glob) {
  const body = glob.replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '[^/]*');
  return new RegExp(`^${body}$`);
}

// old repo path → new repo path, for the files that still have to move.
function planMoves(files) {
  const present = new Set(files);
  const moves = new Map();
  const add = (from, to) => {
    if (from === to || !present.has(from)) return;
    if (present.has(to)) throw new Error(`cannot move ${from}: ${to} already exists`);
    moves.set(from, to);
  };
  for (const [from, to] of FILE_MOVES) {
    const stemFrom = from.replace(SOURCE_EXT, '');
    const stemTo = to.replace(SOURCE_EXT, '');
    add(fromPage(from), fromPage(to));
    for (const suffix of TEST_SUFFIXES) {
      for (const ext of ['.ts', '.tsx']) add(fromPage(stemFrom + suffix + ext), fromPage(stemTo + suffix + ext));
    }
  }
  for (const [glob, folder] of FOLDER_RULES) {
    const pattern = globToRegExp(glob);
    for (const file of files) {
      const p = pageRel(file);
      if (!moves.has(file) && pattern.test(p)) add(file, fromPage(posix.join(folder, posix.basename(p))));
    }
  }
  const targets = new Set();
  for (const to of moves.values()) {
    if (targets.has(to)) throw new Error(`two files move to ${to}`);
    targets.add(to);
  }
  return moves;
}

// The file a relative specifier names, among the files before the moves.
function resolveSpecifier(present, importer, spec) {
  const clean = spec.replace(/[?#].*$/, '');
  const base = posix.normalize(posix.join(posix.dirname(importer), clean));
  if (present.has(base)) return { file: base, form: 'exact' };
  for (const ext of RESOLVE_EXTS) if (present.has(base + ext)) return { file: base + ext, form: 'bare' };
  for (const ext of RESOLVE_EXTS) if (present.has(`${base}/index${ext}`)) return { file: `${base}/index${ext}`, form: 'folder' };
  return null;
}

function relativeSpecifier(fromFile, toPath) {
  let r = posix.relative(posix.dirname(fromFile), toPath);
  if (!r.startsWith('.')) r = `./${r}`;
  return r;
}

// The specifier that names `target` (a new path) from `importer` (a new path),
// written the way the old specifier was written.
function newSpecifier(spec, form, target, importer) {
  const query = spec.match(/[?#].*$/)?.[0] ?? '';
  let p;
  if (form === 'exact') p = target;
  else if (form === 'folder' && /^index\.[^/]+$/.test(posix.basename(target))) p = posix.dirname(target);
  else p = target.replace(/\.(ts|tsx|mts|js|jsx|mjs)$/, '');
  return relativeSpecifier(importer, p) + query;
}

const isRelative = (s) => s.startsWith('./') || s.startsWith('../');
const hasGlob = (s) => /[*?{[]/.test(s);

// Every string literal in a source file that names a module or file by a relative path.
function specifierLiterals(sourceFile, isConfig) {
  const found = [];
  const take = (node) => {
    if (node && (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) && isRelative(node.text)) found.push(node);
  };
  const calleeName = (expr) => {
    if (ts.isIdentifier(expr)) return expr.text;
    if (ts.isPropertyAccessExpression(expr)) {
      const left = calleeName(expr.expression);
      return left === undefined ? undefined : `${left}.${expr.name.text}`;
    }
    if (ts.isMetaProperty(expr)) return `${ts.tokenToString(expr.keywordToken)}.${expr.name.text}`;
    return undefined;
  };
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) take(node.moduleSpecifier);
    else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) take(node.argument.literal);
    else if (ts.isExternalModuleReference(node)) take(node.expression);
    else if (ts.isCallExpression(node)) {
      const name = node.expression.kind === ts.SyntaxKind.ImportKeyword ? 'import' : calleeName(node.expression);
      const first = node.arguments[0];
      if (['import', 'require', 'vi.mock', 'vi.doMock', 'vi.unmock', 'vi.doUnmock', 'vi.importActual', 'vi.importMock'].includes(name)) {
        take(first);
      } else if (name === 'import.meta.glob' && first) {
        if (ts.isArrayLiteralExpression(first)) first.elements.forEach(take);
        else take(first);
      }
    } else if (ts.isNewExpression(node) && node.expression.getText() === 'URL' && node.arguments?.length === 2) {
      if (node.arguments[1].getText() === 'import.meta.url') take(node.arguments[0]);
    } else if (isConfig && (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node))) {
      // Config files name entry points and setup files as plain strings.
      take(node);
    }
    ts.forEachChild(node, visit);
  };
  visit(sourceFile);
  return [...new Set(found)];
}

// Rewrites the specifiers of one file. `importerOld`/`importerNew` are repo paths.
function rewriteSpecifiers(text, importerOld, importerNew, present, moves, kind) {
  const edits = [];
  const map = (spec) => {
    if (hasGlob(spec)) return mapGlob(spec, importerOld, importerNew, present, moves);
    const hit = resolveSpecifier(present, importerOld, spec);
    if (!hit) return null;
    const target = moves.get(hit.file) ?? hit.file;
    if (target === hit.file && importerNew === importerOld) return null;
    const next = newSpecifier(spec, hit.form, target, importerNew);
    return next === spec ? null : next;
  };
  if (kind === 'source') {
    const sf = ts.createSourceFile(importerOld, text, ts.ScriptTarget.Latest, true, scriptKind(importerOld));
    for (const lit of specifierLiterals(sf, CONFIG_FILE.test(importerOld))) {
      const next = map(lit.text);
      if (next) edits.push({ start: lit.getStart(sf) + 1, end: lit.end - 1, text: next });
    }
  } else {
    // HTML attributes and CSS url()/@import.
    const pattern = kind === 'html' ? /\b(?:src|href)=(["'])(\.\.?\/[^"']+)\1/g : /(?:url\(\s*|@import\s+)(["']?)(\.\.?\/[^"')\s]+)\1/g;
    for (const m of text.matchAll(pattern)) {
      const next = map(m[2]);
      if (next) {
        const start = m.index + m[0].indexOf(m[2]);
        edits.push({ start, end: start + m[2].length, text: next });
      }
    }
  }
  return applyEdits(text, edits);
}

// A glob keeps its pattern; its fixed folder follows the files it matched
// when they all moved to one folder, and is re-relativized otherwise.
function mapGlob(spec, importerOld, importerNew, present, moves) {
  const parts = spec.split('/');
  const firstGlob = parts.findIndex(hasGlob);
  const fixed = parts.slice(0, firstGlob).join('/') || '.';
  const rest = parts.slice(firstGlob).join('/');
  const oldDir = posix.normalize(posix.join(posix.dirname(importerOld), fixed));
  const matcher = globToRegExp(posix.join(oldDir, rest).replace(/\*\*\/?/g, '*'));
  const matched = [...present].filter((f) => matcher.test(f));
  const newDirs = new Set(matched.map((f) => posix.dirname(moves.get(f) ?? f)));
  const sameNames = matched.every((f) => posix.basename(moves.get(f) ?? f) === posix.basename(f));
  const newDir = matched.length && newDirs.size === 1 && sameNames && !rest.includes('/') ? [...newDirs][0] : oldDir;
  if (newDir === oldDir && importerNew === importerOld) return null;
  const next = `${relativeSpecifier(importerNew, newDir)}/${rest}`;
  return next === spec ? null : next;
}

function applyEdits(text, edits) {
  let out = text;
  for (const e of [...edits].sort((a, b) => b.start - a.start)) out = out.slice(0, e.start) + e.text + out.slice(e.end);
  return out;
}

const scriptKind = (f) => (f.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
const parse = (repoPath, text) => ts.createSourceFile(repoPath, text, ts.ScriptTarget.Latest, true, scriptKind(repoPath));

function fileKind(f) {
  if (SOURCE_EXT.test(f)) return 'source';
  if (f.endsWith('.html')) return 'html';
  if (f.endsWith('.css')) return 'css';
  return null;
}

// ---------------------------------------------------------------------------
// Declaration moves.

function declaredName(stmt) {
  if (ts.isInterfaceDeclaration(stmt) || ts.isTypeAliasDeclaration(stmt) || ts.isFunctionDeclaration(stmt) || ts.isClassDeclaration(stmt) || ts.isEnumDeclaration(stmt)) {
    return stmt.name?.text;
  }
  if (ts.isVariableStatement(stmt) && stmt.declarationList.declarations.length === 1) {
    const d = stmt.declarationList.declarations[0];
    return ts.isIdentifier(d.name) ? d.name.text : undefined;
  }
  return undefined;
}

const isTypeOnlyStatement = (s) => ts.isInterfaceDeclaration(s) || ts.isTypeAliasDeclaration(s);

function identifiersIn(nodes) {
  const names = new Map();
  const visit = (n) => {
    if (ts.isIdentifier(n)) names.set(n.text, (names.get(n.text) ?? 0) + 1);
    ts.forEachChild(n, visit);
  };
  nodes.forEach(visit);
  return names;
}

// The named bindings of the file's imports: local name → { decl, spec, imported, typeOnly }.
function importBindings(sf) {
  const out = new Map();
  for (const stmt of sf.statements) {
    if (!ts.isImportDeclaration(stmt) || !stmt.importClause) continue;
    const clause = stmt.importClause;
    const spec = stmt.moduleSpecifier.text;
    if (clause.name) out.set(clause.name.text, { decl: stmt, spec, imported: 'default', typeOnly: clause.isTypeOnly });
    const nb = clause.namedBindings;
    if (nb && ts.isNamedImports(nb)) {
      for (const el of nb.elements) {
        out.set(el.name.text, { decl: stmt, spec, imported: (el.propertyName ?? el.name).text, typeOnly: clause.isTypeOnly || el.isTypeOnly });
      }
    }
  }
  return out;
}

function specifierText(el, clauseTypeOnly) {
  const typePrefix = !clauseTypeOnly && el.isTypeOnly ? 'type ' : '';
  const name = el.propertyName ? `${el.propertyName.text} as ${el.name.text}` : el.name.text;
  return typePrefix + name;
}

// One import or export declaration in the code's own style.
function declarationText(keyword, typeOnly, names, spec) {
  const head = `${keyword} ${typeOnly ? 'type ' : ''}`;
  const single = `${head}{ ${names.join(', ')} } from '${spec}';`;
  if (single.length <= 120) return single;
  return `${head}{\n${names.map((n) => `  ${n},`).join('\n')}\n} from '${spec}';`;
}

// The full text of a top-level statement with its own leading comments.
function statementRange(sf, stmt) {
  const text = sf.getFullText();
  let start = stmt.getFullStart();
  while (start < stmt.getStart(sf) && /\s/.test(text[start])) start += 1;
  let end = stmt.end;
  if (text[end] === '\n') end += 1;
  return { start, end };
}

// Puts lines after the file's imports, or after its opening comment when it has none.
function insertAfterImports(sf, text, block) {
  const at = lastImportEnd(sf);
  if (at) return `${text.slice(0, at)}\n${block}${text.slice(at)}`;
  const header = text.match(/^(?:\/\/.*\n)+\n/)?.[0] ?? (/^(?:\/\/.*\n)+$/.test(text) ? text : '');
  const rest = text.slice(header.length);
  return `${header}${block}\n${rest ? '\n' : ''}${rest}`;
}

// Joins the named imports a file makes from one module in one declaration.
function mergeImports(file, text) {
  const sf = parse(file, text);
  const groups = new Map();
  for (const stmt of sf.statements) {
    if (!ts.isImportDeclaration(stmt) || !stmt.importClause || stmt.importClause.name) continue;
    const nb = stmt.importClause.namedBindings;
    if (!nb || !ts.isNamedImports(nb)) continue;
    const key = `${stmt.importClause.isTypeOnly}:${stmt.moduleSpecifier.text}`;
    groups.set(key, [...(groups.get(key) ?? []), stmt]);
  }
  const edits = [];
  for (const stmts of groups.values()) {
    if (stmts.length < 2) continue;
    const typeOnly = stmts[0].importClause.isTypeOnly;
    const names = stmts.flatMap((s) => s.importClause.namedBindings.elements.map((el) => specifierText(el, typeOnly)));
    edits.push({ start: stmts[0].getStart(sf), end: stmts[0].end, text: declarationText('import', typeOnly, names, stmts[0].moduleSpecifier.text) });
    for (const s of stmts.slice(1)) edits.push({ start: statementRange(sf, s).start, end: s.end + (text[s.end] === '\n' ? 1 : 0), text: '' });
  }
  return applyEdits(text, edits);
}

function lastImportEnd(sf) {
  let end = 0;
  for (const s of sf.statements) if (ts.isImportDeclaration(s)) end = s.end;
  return end;
}

// Drops import bindings that `before` used and `after` no longer does.
function pruneImports(sf, text, before, after) {
  const edits = [];
  for (const stmt of sf.statements) {
    if (!ts.isImportDeclaration(stmt) || !stmt.importClause) continue;
    const clause = stmt.importClause;
    const nb = clause.namedBindings;
    if (clause.name || !nb || !ts.isNamedImports(nb)) continue;
    const unused = (el) => (before.get(el.name.text) ?? 0) > 0 && !(after.get(el.name.text) ?? 0);
    const keep = nb.elements.filter((el) => !unused(el));
    if (keep.length === nb.elements.length) continue;
    const range = statementRange(sf, stmt);
    const replacement = keep.length
      ? `${declarationText('import', clause.isTypeOnly, keep.map((el) => specifierText(el, clause.isTypeOnly)), stmt.moduleSpecifier.text)}\n`
      : '';
    edits.push({ start: range.start, end: stmt.end + (text[stmt.end] === '\n' ? 1 : 0), text: replacement });
  }
  return applyEdits(text, edits);
}

// Identifier counts outside import declarations.
function usesOutsideImports(sf) {
  return identifiersIn(sf.statements.filter((s) => !ts.isImportDeclaration(s)));
}

const rankOf = (repoPath) => RANK[pageRel(repoPath).split('/')[0]] ?? Infinity;

function moveDeclarations(move, files, report) {
  const from = fromPage(move.from);
  const to = fromPage(move.to);
  if (!exists(from)) {
    report.push(`  ! ${move.from} not found: ${move.names.join(', ')} left where they are`);
    return;
  }
  let sourceText = read(from);
  const sf = parse(from, sourceText);
  const wanted = new Set(move.names);
  const moving = sf.statements.filter((s) => wanted.has(declaredName(s)));
  const movingNames = moving.map(declaredName);
  if (moving.length > 0) {
    const movedNames = new Set(movingNames);
    const bindings = importBindings(sf);
    const localDecls = new Map(sf.statements.map((s) => [declaredName(s), s]).filter(([n]) => n));
    const used = identifiersIn(moving);
    const needed = new Map(); // spec (as seen from the target) → { typeOnly, names }
    for (const name of used.keys()) {
      if (movedNames.has(name)) continue;
      if (localDecls.has(name)) {
        report.push(`  ! ${move.from}: ${movingNames.join(', ')} use ${name}, which stays; not moved`);
        return;
      }
      const b = bindings.get(name);
      if (!b) continue;
      const hit = isRelative(b.spec) ? resolveSpecifier(new Set(files), from, b.spec) : null;
      const spec = hit ? newSpecifier(b.spec, hit.form, hit.file, to) : b.spec;
      const entry = needed.get(spec) ?? { names: [] };
      const typeOnly = b.typeOnly || moving.every(isTypeOnlyStatement);
      entry.names.push({ text: b.imported === name ? name : `${b.imported} as ${name}`, typeOnly });
      needed.set(spec, entry);
    }

    // The target: existing text, new imports after its imports, the declarations at the end.
    let targetText = exists(to) ? read(to) : `${move.header ?? ''}${move.header ? '\n' : ''}`;
    const tsf = parse(to, targetText);
    const targetBindings = importBindings(tsf);
    const importLines = [];
    for (const [spec, { names }] of needed) {
      const missing = names.filter((n) => !targetBindings.has(n.text.split(' as ').pop()));
      if (!missing.length) continue;
      const allType = missing.every((n) => n.typeOnly);
      importLines.push(declarationText('import', allType, missing.map((n) => (!allType && n.typeOnly ? `type ${n.text}` : n.text)), spec));
    }
    const moved = moving.map((s) => {
      const r = statementRange(sf, s);
      return sourceText.slice(r.start, r.end).replace(/\n*$/, '\n');
    });
    if (importLines.length) targetText = insertAfterImports(tsf, targetText, importLines.join('\n'));
    targetText = `${targetText.replace(/\n*$/, '\n')}\n${moved.join('\n')}`;
    write(to, targetText);

    // The source: declarations out, imports they alone used out, the names re-exported.
    const before = usesOutsideImports(sf);
    const removal = moving.map((s) => statementRange(sf, s)).map((r) => ({ ...r, text: '' }));
    let stripped = applyEdits(sourceText, removal).replace(/\n{3,}/g, '\n\n');
    let ssf = parse(from, stripped);
    stripped = pruneImports(ssf, stripped, before, usesOutsideImports(ssf));
    ssf = parse(from, stripped);
    const stillUsed = movingNames.filter((n) => usesOutsideImports(ssf).has(n));
    const exported = moving.filter((s) => s.modifiers?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)).map(declaredName);
    const allTypes = moving.every(isTypeOnlyStatement);
    const spec = relativeSpecifier(from, to.replace(SOURCE_EXT, ''));
    const lines = [];
    if (stillUsed.length) lines.push(declarationText('import', allTypes, stillUsed, spec));
    if (exported.length) lines.push(declarationText('export', allTypes, exported, spec));
    stripped = insertAfterImports(ssf, stripped, lines.join('\n'));
    write(from, stripped);
    report.push(`  ${move.from} → ${move.to}: ${movingNames.join(', ')}`);
  }
  retargetImporters(move, from, to, files, report);
}

// Importers that must not reach the moved names through their old file.
function retargetImporters(move, from, to, files, report) {
  const names = new Set(move.names);
  const present = new Set(files);
  for (const file of files) {
    if (!SOURCE_EXT.test(file) || file === from || file === to) continue;
    if (!(rankOf(file) < rankOf(from) || (move.retargetIn ?? []).includes(pageRel(file)))) continue;
    const text = read(file);
    const sf = parse(file, text);
    const edits = [];
    const retargeted = new Set();
    for (const stmt of sf.statements) {
      const isImport = ts.isImportDeclaration(stmt);
      if (!(isImport || ts.isExportDeclaration(stmt)) || !stmt.moduleSpecifier || !isRelative(stmt.moduleSpecifier.text)) continue;
      const hit = resolveSpecifier(present, file, stmt.moduleSpecifier.text);
      if (hit?.file !== from) continue;
      const clauseTypeOnly = isImport ? !!stmt.importClause?.isTypeOnly : stmt.isTypeOnly;
      const nb = isImport ? stmt.importClause?.namedBindings : stmt.exportClause;
      if (!nb || !(ts.isNamedImports(nb) || ts.isNamedExports(nb)) || (isImport && stmt.importClause.name)) continue;
      const movedEls = nb.elements.filter((el) => names.has((el.propertyName ?? el.name).text));
      if (!movedEls.length) continue;
      movedEls.forEach((el) => retargeted.add(el.name.text));
      const keepEls = nb.elements.filter((el) => !movedEls.includes(el));
      const keyword = isImport ? 'import' : 'export';
      const spec = stmt.moduleSpecifier.text;
      const toSpec = newSpecifier(spec, 'bare', to, file);
      const lines = [];
      if (keepEls.length) lines.push(declarationText(keyword, clauseTypeOnly, keepEls.map((el) => specifierText(el, clauseTypeOnly)), spec));
      lines.push(declarationText(keyword, clauseTypeOnly, movedEls.map((el) => specifierText(el, clauseTypeOnly)), toSpec));
      edits.push({ start: stmt.getStart(sf), end: stmt.end, text: lines.join('\n') });
    }
    if (edits.length) {
      write(file, mergeImports(file, applyEdits(text, edits)));
      report.push(`  ${pageRel(file)}: ${[...retargeted].join(', ')} now from ${move.to}`);
    }
  }
}

// The forwarding statements of a file: `export { a } from './m'`, and
// `export { a }` of a name it imports. Each with the names it forwards
// (exported name → name in the real module) and the real module's specifier.
function forwardsOf(sf) {
  const bindings = importBindings(sf);
  const out = [];
  for (const stmt of sf.statements) {
    if (!ts.isExportDeclaration(stmt) || !stmt.exportClause || !ts.isNamedExports(stmt.exportClause)) continue;
    if (stmt.moduleSpecifier) {
      const names = new Map(stmt.exportClause.elements.map((el) => [el.name.text, (el.propertyName ?? el.name).text]));
      out.push({ stmt, spec: stmt.moduleSpecifier.text, names, typeOnly: stmt.isTypeOnly });
      continue;
    }
    const els = stmt.exportClause.elements;
    const bound = els.map((el) => bindings.get((el.propertyName ?? el.name).text));
    if (!els.length || bound.some((b) => !b || b.imported === 'default') || new Set(bound.map((b) => b.spec)).size !== 1) continue;
    const names = new Map(els.map((el, i) => [el.name.text, bound[i].imported]));
    out.push({ stmt, spec: bound[0].spec, names, typeOnly: stmt.isTypeOnly || bound.every((b) => b.typeOnly) });
  }
  return out;
}

// The specifier naming `target` from `importer`, a folder's index by its folder.
function specifierFor(importer, target) {
  const form = /\/index\.[^/]+$/.test(target) ? 'folder' : 'bare';
  return newSpecifier('', form, target, importer);
}

function dropForwards(forwarder, report) {
  const from = fromPage(forwarder);
  if (!exists(from)) return;
  const files = listFiles();
  const present = new Set(files);
  const sf = parse(from, read(from));
  const forwards = forwardsOf(sf).filter((f) => isRelative(f.spec));
  if (!forwards.length) return;
  // exported name → { real module (repo path), name there }
  const real = new Map();
  for (const f of forwards) {
    const hit = resolveSpecifier(present, from, f.spec);
    if (!hit) continue;
    for (const [name, there] of f.names) real.set(name, { file: hit.file, name: there });
  }
  for (const file of files) {
    if (!SOURCE_EXT.test(file) || file === from) continue;
    const text = read(file);
    const isf = parse(file, text);
    const edits = [];
    for (const stmt of isf.statements) {
      const isImport = ts.isImportDeclaration(stmt);
      if (!(isImport || ts.isExportDeclaration(stmt)) || !stmt.moduleSpecifier || !isRelative(stmt.moduleSpecifier.text)) continue;
      if (resolveSpecifier(present, file, stmt.moduleSpecifier.text)?.file !== from) continue;
      const nb = isImport ? stmt.importClause?.namedBindings : stmt.exportClause;
      if (!nb || !(ts.isNamedImports(nb) || ts.isNamedExports(nb)) || (isImport && stmt.importClause.name)) continue;
      const clauseTypeOnly = isImport ? !!stmt.importClause.isTypeOnly : stmt.isTypeOnly;
      const moving = nb.elements.filter((el) => real.has((el.propertyName ?? el.name).text));
      if (!moving.length) continue;
      const keyword = isImport ? 'import' : 'export';
      const lines = [];
      const keep = nb.elements.filter((el) => !moving.includes(el));
      if (keep.length) lines.push(declarationText(keyword, clauseTypeOnly, keep.map((el) => specifierText(el, clauseTypeOnly)), stmt.moduleSpecifier.text));
      const byTarget = new Map();
      for (const el of moving) {
        const r = real.get((el.propertyName ?? el.name).text);
        const local = el.name.text;
        const textOf = r.name === local ? local : `${r.name} as ${local}`;
        const typePrefix = !clauseTypeOnly && el.isTypeOnly ? 'type ' : '';
        byTarget.set(r.file, [...(byTarget.get(r.file) ?? []), typePrefix + textOf]);
      }
      for (const [target, names] of byTarget) lines.push(declarationText(keyword, clauseTypeOnly, names, specifierFor(file, target)));
      edits.push({ start: stmt.getStart(isf), end: stmt.end, text: lines.join('\n') });
    }
    if (edits.length) {
      write(file, mergeImports(file, applyEdits(text, edits)));
      report.push(`  ${pageRel(file)}: imports from the real modules, not ${forwarder}`);
    }
  }
  // The forwarder: its re-exports out, and the imports only they used.
  let text = read(from);
  let fsf = parse(from, text);
  const before = usesOutsideImports(fsf);
  for (const f of forwardsOf(fsf)) for (const el of f.stmt.exportClause.elements) before.set(el.name.text, (before.get(el.name.text) ?? 0) + 1);
  text = applyEdits(text, forwardsOf(fsf).filter((f) => isRelative(f.spec)).map((f) => ({ ...statementRange(fsf, f.stmt), text: '' })));
  fsf = parse(from, text);
  text = pruneImports(fsf, text, before, usesOutsideImports(fsf)).replace(/\n{3,}/g, '\n\n');
  if (parse(from, text).statements.length === 0) {
    if (!dryRun) execFileSync('git', ['rm', '-q', '-f', from], { cwd: ROOT });
    report.push(`  ${forwarder}: forwarded only; deleted`);
  } else {
    write(from, text);
    report.push(`  ${forwarder}: forwards no more`);
  }
}

function applyPatch(patch, report) {
  const file = fromPage(patch.file);
  if (!exists(file)) {
    report.push(`  ! ${patch.file} not found: patch not applied`);
    return;
  }
  const text = read(file);
  if (!text.includes(patch.find)) {
    if (!text.includes(patch.replace)) report.push(`  ! ${patch.file}: "${patch.find}" not found: apply by hand`);
    return;
  }
  const before = usesOutsideImports(parse(file, text));
  let next = text.replace(patch.find, patch.replace);
  next = pruneImports(parse(file, next), next, before, usesOutsideImports(parse(file, next)));
  write(file, next);
  report.push(`  ${patch.file}: ${patch.find} → ${patch.replace}`);
}

// ---------------------------------------------------------------------------

function main() {
  const files = listFiles();
  const present = new Set(files);
  const moves = planMoves(files);

  // New contents first, from the files where they are now.
  const contents = new Map();
  const rewritten = [];
  for (const file of files) {
    const kind = fileKind(file);
    if (!kind) continue;
    const text = read(file);
    const target = moves.get(file) ?? file;
    const next = rewriteSpecifiers(text, file, target, present, moves, kind);
    if (next !== text) {
      contents.set(target, next);
      rewritten.push(target);
    }
  }

  console.log(moves.size ? `Moved ${moves.size} files:` : 'Nothing to move.');
  for (const [from, to] of moves) {
    console.log(`  ${pageRel(from)} → ${pageRel(to)}`);
    if (dryRun) continue;
    fs.mkdirSync(path.dirname(path.join(ROOT, to)), { recursive: true });
    execFileSync('git', ['mv', from, to], { cwd: ROOT });
  }
  for (const [file, text] of contents) write(file, text);
  console.log(rewritten.length ? `Rewrote specifiers in ${rewritten.length} files.` : 'No specifier to rewrite.');

  if (dryRun) return;
  const after = listFiles();
  const report = [];
  for (const move of DECLARATION_MOVES) moveDeclarations(move, after, report);
  for (const patch of PATCHES) applyPatch(patch, report);
  for (const forwarder of DROPPED_FORWARDS) dropForwards(forwarder, report);
  console.log(report.length ? `Declarations and edits:\n${report.join('\n')}` : 'No declaration to move, no edit to make.');
  if (report.some((line) => line.startsWith('  !'))) process.exitCode = 1;
}

main();
