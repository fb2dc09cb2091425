import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit()],
	build: {
		// The big game-data tables are split into their own lazily loaded chunks; a warning here would only
		// repeat what the bundle report says.
		chunkSizeWarningLimit: 2000
	},
	test: {
		include: ['src/**/*.spec.ts', 'tools/**/*.spec.ts'],
		environment: 'node'
	}
});
