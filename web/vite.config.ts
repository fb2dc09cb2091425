import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import { applyBuildSettings } from './plugins/build-settings.js';
import { frameChunk } from './plugins/frame-chunk';
import { guidesPlugin } from './plugins/guides';
import { phosphorWeights } from './plugins/phosphor-weights';

// The program's one version (the native build reads the same field).
const { version } = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string };

// The outside addresses the program names too come from its build settings file, for both sides alike.
applyBuildSettings();

export default defineConfig({
	define: { __TQ_VERSION__: JSON.stringify(version) },
	plugins: [
		phosphorWeights(),
		tailwindcss(),
		sveltekit(),
		guidesPlugin(fileURLToPath(new URL('./src/content/guides', import.meta.url)))
	],
	build: {
		// The big game-data tables are split into their own lazily loaded chunks; a warning here would only
		// repeat what the bundle report says.
		chunkSizeWarningLimit: 2000,
		rollupOptions: { output: { manualChunks: frameChunk() } }
	},
	test: {
		include: ['src/**/*.spec.ts', 'tools/**/*.spec.ts', 'plugins/**/*.spec.ts'],
		environment: 'node',
		// Each test file still runs in its own module context, but the contexts share worker threads instead
		// of a fresh process per file: the per-file start-up and module loading was most of the run's CPU.
		pool: 'vmThreads'
	}
});
