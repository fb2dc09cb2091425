import { describe, expect, it } from 'vitest';
import { loadWorldLayout, loadWorldTiles } from './catalogue';
import { minimapUrl, readTilesManifest, tileUrl, tileZoom, visibleTiles, type WorldTiles } from './tiles';
import { drawWorld } from './view';

// A grid of 1024 drawing units from (-512, -256): 256 units a tile at zoom 2, 128 at zoom 3.
const manifest: WorldTiles = {
	tileSize: 256,
	origin: [-512, -256],
	sizeAtZoom0: 1024,
	minZoom: 0,
	maxZoom: 3,
	tiles: ['0/0/0', '1/0/0', '1/1/0', '2/0/0', '2/1/0', '2/2/0', '2/1/1', '2/2/1', '3/4/2']
};

describe('the world tiles', () => {
	it('reads a manifest and refuses one of another shape', () => {
		expect(readTilesManifest({ ...manifest, tiles: [...manifest.tiles, '../x', 7] })).toEqual(manifest);
		for (const broken of [
			null,
			'tiles',
			{ ...manifest, tileSize: 0 },
			{ ...manifest, origin: [1] },
			{ ...manifest, minZoom: 4 },
			{ ...manifest, maxZoom: 1.5 },
			{ ...manifest, tiles: 'all' }
		])
			expect(readTilesManifest(broken), JSON.stringify(broken)).toBeNull();
	});

	it.each([
		// scale × size at zoom 0 / tile size = tile pixels wanted per zoom-0 tile pixel
		[0.1, 1, 0],
		[0.25, 1, 0],
		[0.26, 1, 1],
		[0.5, 1, 1],
		[0.5, 2, 2],
		[1, 1, 2],
		[1.5, 1, 3],
		[40, 1, 3]
	])('takes at scale %s and pixel ratio %s the tiles of zoom %s', (scale, ratio, zoom) => {
		expect(tileZoom(manifest, scale, ratio)).toBe(zoom);
	});

	it('places the tiles of the box, the coarsest first as a backdrop, and only those that exist', () => {
		// At scale 1 the box sees drawing x 0..500 and y -256..44.
		const placed = visibleTiles(manifest, { scale: 1, x: 0, y: 256 }, 500, 300);
		expect(placed).toEqual([
			{ key: '0/0/0', x: -512, y: -256, size: 1024 },
			{ key: '2/2/0', x: 0, y: -256, size: 256 },
			{ key: '2/2/1', x: 0, y: 0, size: 256 }
		]);
		// Tiles 2/3/0 and 2/3/1 would be seen but are not in the manifest.
	});

	it('places the finest tiles when zoomed in, and nothing for an empty box', () => {
		// At scale 2 the box of 100 × 100 pixels sees drawing x and y 0..50: zoom 3, tile 4/2.
		expect(visibleTiles(manifest, { scale: 2, x: 0, y: 0 }, 100, 100).map((t) => t.key)).toEqual(['0/0/0', '3/4/2']);
		expect(visibleTiles(manifest, { scale: 1, x: 0, y: 0 }, 0, 100)).toEqual([]);
		// A view far off the grid sees no tile.
		expect(visibleTiles(manifest, { scale: 1, x: 5000, y: 5000 }, 100, 100)).toEqual([]);
	});

	it('addresses tiles and minimaps in the versioned map-tile folder', () => {
		expect(tileUrl('https://assets.example/maps/', 'v 2', '3/4/2')).toBe(
			'https://assets.example/maps/v%202/world/3/4/2.webp'
		);
		expect(minimapUrl('https://assets.example/maps', '7', '0004_WRL_FR_A_T4#')).toBe(
			'https://assets.example/maps/7/0004_WRL_FR_A_T4%23.webp'
		);
		expect(minimapUrl('', '7', '0004_WRL_FR_A')).toBeNull();
		expect(minimapUrl('https://assets.example/maps', '7', ' ')).toBeNull();
	});

	it('of the sample world cover every drawn cell at every zoom', async () => {
		const [tiles, layout] = await Promise.all([loadWorldTiles(), loadWorldLayout()]);
		const present = new Set(tiles.tiles);
		const { zones } = drawWorld(layout);
		for (let z = tiles.minZoom; z <= tiles.maxZoom; z++) {
			const size = tiles.sizeAtZoom0 / 2 ** z;
			for (const zone of zones) {
				const key = `${z}/${Math.floor((zone.cx - tiles.origin[0]) / size)}/${Math.floor((zone.cy - tiles.origin[1]) / size)}`;
				expect(present.has(key), `${zone.index} at zoom ${z}`).toBe(true);
			}
		}
	});
});
