/**
 * One chunk for the frame. Left to itself the bundler cuts the modules every route loads at start (the
 * client runtime, the layouts and the root error page with everything they import statically) into some
 * sixty small chunks, one for each set of routes and lazy parts that share them; the browser then fetches,
 * compiles and links each of them before the first paint. Since every route needs all of them anyway, they
 * go into one chunk; what the routes and the lazy parts load later keeps the bundler's own split.
 */
import type { ManualChunkMeta } from 'rollup';

export const FRAME_CHUNK = 'frame';

/** The generated modules the client starts from: its app module, the kit's entry and the layout and root error nodes. */
export function isFrameRoot(id: string, importedIds: readonly string[]): boolean {
	const path = id.replaceAll('\\', '/');
	if (path.endsWith('/@sveltejs/kit/src/runtime/client/entry.js')) return true;
	if (!path.includes('/.svelte-kit/generated/client')) return false;
	if (/\/app\.js$/.test(path)) return true;
	if (!/\/nodes\/\d+\.js$/.test(path)) return false;
	return importedIds.some((imported) => {
		const file = imported.replaceAll('\\', '/');
		return /\/\+layout\.(svelte|ts|js)$/.test(file) || /\/src\/routes\/\+error\.svelte$/.test(file);
	});
}

/** Everything the roots reach through static imports. */
export function staticClosure(roots: Iterable<string>, importsOf: (id: string) => readonly string[]): Set<string> {
	const seen = new Set<string>();
	const stack = [...roots];
	while (stack.length > 0) {
		const id = stack.pop()!;
		if (seen.has(id)) continue;
		seen.add(id);
		stack.push(...importsOf(id));
	}
	return seen;
}

/** `output.manualChunks`: the frame's modules into one chunk, the rest as the bundler splits them. */
export function frameChunk() {
	let frame: Set<string> | null = null;
	return (id: string, meta: ManualChunkMeta): string | undefined => {
		if (frame === null) {
			const importsOf = (module: string) => meta.getModuleInfo(module)?.importedIds ?? [];
			const roots = [...meta.getModuleIds()].filter((module) => isFrameRoot(module, importsOf(module)));
			frame = staticClosure(roots, importsOf);
		}
		return frame.has(id) ? FRAME_CHUNK : undefined;
	};
}
