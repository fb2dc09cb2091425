import js from '@eslint/js';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';
import ts from 'typescript-eslint';
import svelteConfig from './svelte.config.js';

export default ts.config(
	{
		ignores: ['build/', '.svelte-kit/', 'build-*/', 'test-results/', 'src/lib/domain/game-data/generated/', 'static/']
	},
	js.configs.recommended,
	...ts.configs.recommended,
	...svelte.configs.recommended,
	{
		languageOptions: { globals: { ...globals.browser, ...globals.node } }
	},
	{
		files: ['**/*.svelte', '**/*.svelte.ts', '**/*.svelte.js'],
		languageOptions: {
			parserOptions: { extraFileExtensions: ['.svelte'], parser: ts.parser, svelteConfig }
		}
	},
	{
		// Typed rules need the whole program's types, which is the costly part of a lint: only the page's own
		// code gets them, the tests, scripts and build plugins around it stay untyped. The lint script's cache
		// keys on each file's own text, so a file whose imports changed keeps its cached result until it is
		// edited itself; a run without the cache (node_modules/.cache/eslint) sees everything afresh.
		files: ['src/**/*.ts', 'src/**/*.svelte'],
		languageOptions: {
			parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname }
		},
		rules: {
			// A promise nobody awaits loses its failure: it is awaited, given a .catch that reports it, or marked
			// void where it cannot fail.
			'@typescript-eslint/no-floating-promises': 'error',
			'@typescript-eslint/no-misused-promises': 'error'
		}
	},
	{
		rules: {
			// Unused names are errors, except the ones a signature must name to reach a later parameter.
			// Plain maps, sets and dates are kept outside reactive state on purpose (caches, one-off sums).
			'svelte/prefer-svelte-reactivity': 'off',
			// Single-page build served from the root: paths need no base to be resolved against.
			'svelte/no-navigation-without-resolve': 'off',
			// An explicit {' '} keeps a space that the markup around it would otherwise lose.
			'svelte/no-useless-mustaches': 'off',
			// A private field read only through ??= still counts as used.
			'no-unused-private-class-members': 'off',
			'@typescript-eslint/no-unused-vars': [
				'error',
				{ argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }
			]
		}
	}
);
