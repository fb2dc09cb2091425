// Builds the crafting page's bench harness: the page's own crafting tool and planner, on a world that the
// app does not ship (the generator's full-size world, fetched at run time). Only the benchmark builds it.
import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { applyBuildSettings } from '../../../plugins/build-settings.js';
import { phosphorWeights } from '../../../plugins/phosphor-weights';

const web = fileURLToPath(new URL('../../../', import.meta.url));
applyBuildSettings();

export default defineConfig({
	root: fileURLToPath(new URL('.', import.meta.url)),
	base: './',
	// The page's own build settings (web/.env); those shared with the program come from its settings file.
	envDir: web,
	plugins: [phosphorWeights(), tailwindcss(), svelte()],
	resolve: {
		alias: {
			$lib: `${web}src/lib`,
			// The tool runs outside the router: these stand in for the two router modules its parts may read.
			'$app/state': fileURLToPath(new URL('./router-state.ts', import.meta.url)),
			'$app/navigation': fileURLToPath(new URL('./router-navigation.ts', import.meta.url))
		}
	},
	build: {
		outDir: process.env.TQ_BENCH_OUT ?? `${web}node_modules/.cache/crafting-page-bench`,
		emptyOutDir: true,
		chunkSizeWarningLimit: 100000,
		reportCompressedSize: false
	},
	logLevel: 'warn'
});
