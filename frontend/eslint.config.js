import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The page's dependency ladder, bottom first (README.md draws it). A folder
// may import its own files and the folders of the rungs below its own; folders
// that share a rung do not import each other. Cycles between modules of one
// folder are refused by test/importGraph.test.ts.
const LADDER = [['host'], ['shared'], ['templates'], ['album'], ['photos', 'library'], ['render'], ['editor'], ['app']];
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
);
