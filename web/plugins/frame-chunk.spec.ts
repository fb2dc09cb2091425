import type { ManualChunkMeta } from 'rollup';
import { describe, expect, it } from 'vitest';
import { FRAME_CHUNK, frameChunk } from './frame-chunk';

const GEN = '/web/.svelte-kit/generated/client-optimized';
const ROUTES = '/web/src/routes';

/** A module graph: each module with its static imports; dynamic imports are not edges of it. */
const graph: Record<string, string[]> = {
	[`${GEN}/app.js`]: ['/web/src/hooks.client.ts', `${GEN}/matchers.js`],
	'/web/node_modules/@sveltejs/kit/src/runtime/client/entry.js': ['/web/node_modules/svelte/internal/client.js'],
	[`${GEN}/nodes/0.js`]: [`${ROUTES}/+layout.ts`, `${ROUTES}/+layout.svelte`],
	[`${GEN}/nodes/1.js`]: [`${ROUTES}/+error.svelte`],
	[`${GEN}/nodes/2.js`]: [`${ROUTES}/[[lang=lang]]/+layout.ts`, `${ROUTES}/[[lang=lang]]/+layout.svelte`],
	[`${GEN}/nodes/3.js`]: [`${ROUTES}/[[lang=lang]]/+error.svelte`],
	[`${GEN}/nodes/6.js`]: [`${ROUTES}/[[lang=lang]]/crafting/+page.ts`],
	[`${ROUTES}/[[lang=lang]]/crafting/+page.ts`]: ['/web/src/lib/app/page/loaders.ts'],
	[`${ROUTES}/[[lang=lang]]/+layout.svelte`]: ['/web/src/lib/app/shell/Shell.svelte'],
	'/web/src/lib/app/shell/Shell.svelte': [
		'/web/src/lib/app/page/loaders.ts',
		'/web/node_modules/svelte/internal/client.js'
	],
	'/web/src/lib/features/crafting/CraftingTool.svelte': ['/web/src/lib/domain/game-data/items.ts'],
	[`${ROUTES}/[[lang=lang]]/+error.svelte`]: ['/web/src/lib/app/shell/ErrorContent.svelte']
};

function meta(): ManualChunkMeta {
	const ids = new Set([...Object.keys(graph), ...Object.values(graph).flat()]);
	return {
		getModuleIds: () => ids.values(),
		getModuleInfo: (id: string) => (ids.has(id) ? { importedIds: graph[id] ?? [] } : null)
	} as unknown as ManualChunkMeta;
}

describe('the frame chunk', () => {
	const chunkOf = frameChunk();
	const m = meta();
	it.each([
		['the app module', `${GEN}/app.js`, FRAME_CHUNK],
		["the client's start", '/web/node_modules/@sveltejs/kit/src/runtime/client/entry.js', FRAME_CHUNK],
		['the root layout node', `${GEN}/nodes/0.js`, FRAME_CHUNK],
		['the root error page', `${ROUTES}/+error.svelte`, FRAME_CHUNK],
		["the language layout's frame", '/web/src/lib/app/shell/Shell.svelte', FRAME_CHUNK],
		['the runtime, reached twice', '/web/node_modules/svelte/internal/client.js', FRAME_CHUNK],
		['a module the frame shares with a route', '/web/src/lib/app/page/loaders.ts', FRAME_CHUNK],
		["a route's node", `${GEN}/nodes/6.js`, undefined],
		["a route's own module", `${ROUTES}/[[lang=lang]]/crafting/+page.ts`, undefined],
		['a tool loaded later', '/web/src/lib/features/crafting/CraftingTool.svelte', undefined],
		["a tool's data", '/web/src/lib/domain/game-data/items.ts', undefined],
		["a language's own error page", `${ROUTES}/[[lang=lang]]/+error.svelte`, undefined]
	])('%s', (_name, id, chunk) => {
		expect(chunkOf(id, m)).toBe(chunk);
	});

	it('leaves a graph without the client (the server build) to the bundler', () => {
		const server: ManualChunkMeta = {
			getModuleIds: () => ['/web/.svelte-kit/generated/server/internal.js'].values(),
			getModuleInfo: () => ({ importedIds: [] })
		} as unknown as ManualChunkMeta;
		expect(frameChunk()('/web/.svelte-kit/generated/server/internal.js', server)).toBeUndefined();
	});
});
