import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// One page build for the desktop shell and the web site: every route is answered by index.html. A test
		// build with other settings writes elsewhere (TQ_BUILD_DIR), next to the real one.
		adapter: adapter({
			pages: process.env.TQ_BUILD_DIR ?? 'build',
			assets: process.env.TQ_BUILD_DIR ?? 'build',
			fallback: 'index.html',
			strict: true
		}),
		version: { name: '1795656907300' },
		// The inline boot scripts are hashed into the policy by the shell; nothing else runs inline.
		csp: { mode: 'hash' }
	}
};

export default config;
