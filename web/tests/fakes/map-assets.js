// A loopback fake of the asset host's map-tile folder: answers "/{version}/…" with the world map's tiles and
// minimaps that the page's data step drew (build/page-data/map-assets), logs every request, and answers 503
// while `failing` is set.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { normalize, join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const MAP_ASSETS_FOLDER = fileURLToPath(new URL('../../../build/page-data/map-assets', import.meta.url));

export async function startMapAssetsFake({ version, folder = MAP_ASSETS_FOLDER }) {
	const state = { requests: [], failing: false };
	const server = createServer(async (req, res) => {
		const path = decodeURIComponent(new URL(req.url ?? '/', 'http://fake').pathname);
		state.requests.push(path);
		if (state.failing) return res.writeHead(503).end();
		const prefix = `/${version}/`;
		const file = normalize(join(folder, path.slice(prefix.length)));
		if (!path.startsWith(prefix) || !file.startsWith(folder + sep) || !file.endsWith('.webp'))
			return res.writeHead(404).end();
		try {
			const bytes = await readFile(file);
			res.writeHead(200, { 'Content-Type': 'image/webp', 'Cache-Control': 'no-store' }).end(bytes);
		} catch {
			res.writeHead(404).end();
		}
	});
	await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
	return {
		origin: `http://127.0.0.1:${server.address().port}`,
		state,
		close: () => new Promise((done) => server.close(done))
	};
}
