/**
 * The world view's tiles and the minimap pictures: both lie in the map-tile folder of the asset host,
 * "{origin}/{version}/…", versioned by a content version string. The tiles manifest is built in; it names
 * the tiles that exist, in drawing coordinates (the layout as drawn, turned and stretched).
 */
import type { ViewTransform } from './view';

export interface WorldTiles {
	/** Pixels along a tile's side. */
	tileSize: number;
	/** The drawing point of the top-left corner of the tile grid. */
	origin: [number, number];
	/** Drawing units along a tile's side at zoom 0; each zoom halves it. */
	sizeAtZoom0: number;
	minZoom: number;
	maxZoom: number;
	/** The tiles that exist, as "z/x/y". */
	tiles: string[];
}

/** The manifest when it has the shape the view relies on, else null. */
export function readTilesManifest(raw: unknown): WorldTiles | null {
	if (raw === null || typeof raw !== 'object') return null;
	const v = raw as Record<string, unknown>;
	const positive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;
	const zoom = (n: unknown): n is number => Number.isInteger(n) && (n as number) >= 0 && (n as number) <= 24;
	const origin = v.origin;
	if (
		!positive(v.tileSize) ||
		!positive(v.sizeAtZoom0) ||
		!zoom(v.minZoom) ||
		!zoom(v.maxZoom) ||
		v.minZoom > v.maxZoom
	)
		return null;
	if (
		!Array.isArray(origin) ||
		origin.length !== 2 ||
		!origin.every((n) => typeof n === 'number' && Number.isFinite(n))
	)
		return null;
	if (!Array.isArray(v.tiles)) return null;
	const tiles = v.tiles.filter((key): key is string => typeof key === 'string' && /^\d+\/\d+\/\d+$/.test(key));
	return {
		tileSize: v.tileSize,
		origin: [origin[0], origin[1]],
		sizeAtZoom0: v.sizeAtZoom0,
		minZoom: v.minZoom,
		maxZoom: v.maxZoom,
		tiles
	};
}

/** The coarsest zoom whose pixels are at least as fine as the screen's at this scale, within the manifest's zooms. */
export function tileZoom(manifest: WorldTiles, scale: number, pixelRatio = 1): number {
	const wanted = Math.ceil(Math.log2((scale * pixelRatio * manifest.sizeAtZoom0) / manifest.tileSize) - 1e-9);
	return Math.min(manifest.maxZoom, Math.max(manifest.minZoom, Number.isFinite(wanted) ? wanted : manifest.minZoom));
}

export interface PlacedTile {
	key: string;
	/** Drawing coordinates of the tile's top-left corner and its side. */
	x: number;
	y: number;
	size: number;
}

function tilesOfZoom(
	manifest: WorldTiles,
	present: ReadonlySet<string>,
	z: number,
	left: number,
	top: number,
	right: number,
	bottom: number
): PlacedTile[] {
	const count = 2 ** z;
	const size = manifest.sizeAtZoom0 / count;
	const [ox, oy] = manifest.origin;
	const first = (at: number, origin: number) => Math.max(0, Math.floor((at - origin) / size));
	const last = (at: number, origin: number) => Math.min(count - 1, Math.floor((at - origin) / size));
	const out: PlacedTile[] = [];
	for (let ty = first(top, oy); ty <= last(bottom, oy); ty++) {
		for (let tx = first(left, ox); tx <= last(right, ox); tx++) {
			const key = `${z}/${tx}/${ty}`;
			if (present.has(key)) out.push({ key, x: ox + tx * size, y: oy + ty * size, size });
		}
	}
	return out;
}

/**
 * The tiles that cover the box (`width` × `height` pixels under `view`): those of the coarsest zoom first,
 * as a backdrop while finer ones load, then those of the zoom the scale asks for. Only tiles the manifest
 * names are placed.
 */
export function visibleTiles(
	manifest: WorldTiles,
	view: ViewTransform,
	width: number,
	height: number,
	pixelRatio = 1,
	present: ReadonlySet<string> = new Set(manifest.tiles)
): PlacedTile[] {
	if (!(view.scale > 0) || width <= 0 || height <= 0) return [];
	const left = -view.x / view.scale;
	const top = -view.y / view.scale;
	const right = (width - view.x) / view.scale;
	const bottom = (height - view.y) / view.scale;
	const z = tileZoom(manifest, view.scale, pixelRatio);
	const backdrop =
		z > manifest.minZoom ? tilesOfZoom(manifest, present, manifest.minZoom, left, top, right, bottom) : [];
	return [...backdrop, ...tilesOfZoom(manifest, present, z, left, top, right, bottom)];
}

const folder = (origin: string, version: string) => `${origin.replace(/\/+$/, '')}/${encodeURIComponent(version)}`;

/** The picture of a tile ("z/x/y"). */
export function tileUrl(origin: string, version: string, key: string): string {
	return `${folder(origin, version)}/world/${key.split('/').map(encodeURIComponent).join('/')}.webp`;
}

/** A map's minimap: its technical name with ".webp"; none without an asset host or a name. */
export function minimapUrl(origin: string, version: string, technicalName: string): string | null {
	if (!origin || !technicalName.trim()) return null;
	return `${folder(origin, version)}/${encodeURIComponent(technicalName)}.webp`;
}
