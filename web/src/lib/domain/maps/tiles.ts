/**
 * The world view's tiles and the minimap pictures: both lie in the map-tile folder of the asset host,
 * "{origin}/{version}/…", versioned by a content version string. The tiles manifest is built in; it names
 * the tiles that exist, in drawing coordinates (the layout as drawn, turned and stretched).
 */
import * as v from 'valibot';
import { finiteNumber, listOfValid, readOrNull } from '$lib/platform/schemas';
import type { ViewTransform } from './view';

const positive = v.pipe(v.number(), v.finite(), v.gtValue(0));
const zoom = v.pipe(v.number(), v.integer(), v.minValue(0), v.maxValue(24));

/** The manifest when it has the shape the view relies on; a tile key that is not "z/x/y" is left out. */
const tilesManifestSchema = v.pipe(
	v.object({
		/** Pixels along a tile's side. */
		tileSize: positive,
		/** The drawing point of the top-left corner of the tile grid. */
		origin: v.strictTuple([finiteNumber, finiteNumber]),
		/** Drawing units along a tile's side at zoom 0; each zoom halves it. */
		sizeAtZoom0: positive,
		minZoom: zoom,
		maxZoom: zoom,
		/** The tiles that exist, as "z/x/y". */
		tiles: listOfValid(v.pipe(v.string(), v.regex(/^\d+\/\d+\/\d+$/)))
	}),
	v.check((manifest) => manifest.minZoom <= manifest.maxZoom)
);
export type WorldTiles = v.InferOutput<typeof tilesManifestSchema>;

export const readTilesManifest = (raw: unknown): WorldTiles | null => readOrNull(tilesManifestSchema, raw);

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
