import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The page's dependency ladder, bottom first (README.md draws it). A folder
// may import its own files and the folders of the rungs below its own; folders
// that share a rung do not import each other. Cycles between modules of one
// folder are refused by test/importGraph.test.ts. scripts/page-ladder.mjs reads it.
export const LADDER = [
  ['host'],
  ['shared'],
  ['templates'],
  ['album'],
  ['photos', 'library'],
  ['render'],
  ['editor'],
  ['app'],
];
// Test support started by the test runner itself; no page file imports it.
const OUTSIDE = ['test'];

const zones = LADDER.flatMap((rung, level) =>
  rung.map((folder) => {
    const siblings = rung.filter((other) => other !== folder);
    const above = LADDER.slice(level + 1).flat();
    const forbidden = [...siblings, ...above, ...OUTSIDE];
    return {
      target: `./${folder}`,
      from: forbidden.map((other) => `./${other}`),
      message: `${folder}/ may import only ${
        LADDER.slice(0, level)
          .flat()
          .map((f) => `${f}/`)
          .join(', ') || 'nothing outside itself'
      } (the page's ladder, frontend/README.md).`,
    };
  }),
);

// editor/rules/ holds the editor's pure rules: its sub-folders may import each
// other without a cycle, but rules/ imports none of them, and neither React,
// Konva, a store nor the DOM.
zones.push({
  target: './editor/rules',
  from: './editor',
  except: ['./rules'],
  message: 'editor/rules/ imports no other part of the editor (frontend/README.md).',
});
const PURE_RULES = {
  files: ['editor/rules/**/*.{ts,tsx}'],
  ignores: ['**/*.test.{ts,tsx}'],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        paths: ['react', 'react-dom', 'react-konva', 'konva', 'zustand'].map((name) => ({
          name,
          message: 'editor/rules/ holds rules without React, Konva or a store.',
        })),
        patterns: [
          { group: ['konva/*', 'react-dom/*'], message: 'editor/rules/ holds rules without React or Konva.' },
          { group: ['**/album/store'], message: 'editor/rules/ is handed the state, it does not read the store.' },
        ],
      },
    ],
    'no-restricted-globals': [
      'error',
      ...[
        'window',
        'document',
        'navigator',
        'localStorage',
        'sessionStorage',
        'requestAnimationFrame',
        'getComputedStyle',
      ]
        .concat(['HTMLElement', 'HTMLCanvasElement', 'Image', 'FontFace', 'DOMRect', 'Event', 'KeyboardEvent'])
        .concat(['PointerEvent', 'MouseEvent', 'DragEvent'])
        .map((name) => ({ name, message: 'editor/rules/ holds rules without the DOM.' })),
    ],
  },
};

export default defineConfig(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.json'] })],
    },
    rules: {
      'import-x/no-restricted-paths': ['error', { basePath: import.meta.dirname, zones }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  PURE_RULES,
);
