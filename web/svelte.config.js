import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// One page build for the desktop shell and the web site: every route is answered by index.html.
		adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html', strict: true }),
		version: { name: '1795656907300' },
		// The inline boot scripts are hashed into the policy by the shell; nothing else runs inline.
		csp: { mode: 'hash' }
	}
};

export default config;
