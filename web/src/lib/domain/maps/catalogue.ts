/**
 * The world map's built-in data, each piece loaded on first use: the zone catalogue (also what tells the
 * live pages which zones are open world), the points of interest and resource spots of each map, the
 * world layout and the manifest of its tiles.
 */
import { lazyTable } from '$lib/domain/game-data/lazy';
import { readTilesManifest, type WorldTiles } from './tiles';
import { describeMap, type ZoneMap } from './zones';

export type PoiCategory = 'outpost' | 'dynamic' | 'exit' | 'bank' | 'dungeon' | 'resource' | 'portal' | 'den' | 'pve';

export interface MapPoi {
	ref: string;
	/** "x height z". */
	pos: string;
	category: PoiCategory;
}

export interface ResourceSpot {
	type: 'fiber' | 'hide' | 'wood' | 'rock' | 'ore';
	density: 'high' | 'medium' | 'low';
	tiers: number[];
	points: [number, number][];
}

export interface MapLayers {
	pois: MapPoi[];
	spots: ResourceSpot[];
}

export interface LayoutZone {
	index: string;
	x: number;
	y: number;
	/** Polygon corners, x and y in turn. */
	cell: number[];
	timeRegion?: string;
	features?: Record<string, number>;
}

export interface WorldLayout {
	bounds: { minX: number; minY: number; maxX: number; maxY: number };
	zones: LayoutZone[];
	roads: { from: string; to: string }[];
	tunnels: { index: string; from: string; to: string }[];
	dungeonLinks: { from: string; to: string }[];
}

export interface ZoneCatalogue {
	maps: readonly ZoneMap[];
	/** The map of an index (compared upper-cased), or null. */
	byIndex(index: string): ZoneMap | null;
	/** A page of maps, optionally of one type: page from 1, 1 to 200 maps a page (50 by default). */
	page(options?: { type?: string; page?: number; size?: number }): {
		maps: ZoneMap[];
		total: number;
		page: number;
		size: number;
	};
}

export function zoneCatalogueOf(maps: readonly ZoneMap[]): ZoneCatalogue {
	const index = new Map(maps.map((m) => [m.index.toUpperCase(), m]));
	return {
		maps,
		byIndex: (id) => index.get(String(id).trim().toUpperCase()) ?? null,
		page: ({ type, page = 1, size = 50 } = {}) => {
			const chosen = type ? maps.filter((m) => m.type === type) : [...maps];
			const perPage = Math.min(200, Math.max(1, Math.floor(Number.isFinite(size) ? size : 50)));
			const at = Math.max(1, Math.floor(Number.isFinite(page) ? page : 1));
			return { maps: chosen.slice((at - 1) * perPage, at * perPage), total: chosen.length, page: at, size: perPage };
		}
	};
}

type TextModule = { default: string };

/** Loads a generated table once; a failed load is forgotten, so the next call tries again. */
function loader<T>(load: () => Promise<TextModule>): () => Promise<T> {
	let pending: Promise<T> | null = null;
	return () => {
		pending ??= load().then(
			(module) => lazyTable<T>(module.default)(),
			(error) => {
				pending = null;
				throw error;
			}
		);
		return pending;
	};
}

let catalogueLoad = loader<ZoneMap[]>(() => import('$lib/domain/game-data/generated/zones'));
let layersLoad = loader<Record<string, MapLayers>>(() => import('$lib/domain/game-data/generated/map-layers'));
let layoutLoad = loader<WorldLayout>(() => import('$lib/domain/game-data/generated/world-layout'));
let tilesLoad = loader<unknown>(() => import('$lib/domain/game-data/generated/world-tiles'));

let loaded: ZoneCatalogue | null = null;

export async function loadZoneCatalogue(): Promise<ZoneCatalogue> {
	loaded ??= zoneCatalogueOf(await catalogueLoad());
	return loaded;
}

/** The catalogue once it has loaded, else null (the live pages count every zone as open world until then). */
export function loadedZoneCatalogue(): ZoneCatalogue | null {
	return loaded;
}

/** The layers of one map; a map without layers has none. */
export async function loadMapLayers(index: string): Promise<MapLayers> {
	const all = await layersLoad();
	return all[index.toUpperCase()] ?? { pois: [], spots: [] };
}

export function loadWorldLayout(): Promise<WorldLayout> {
	return layoutLoad();
}

/** The world tiles manifest; a manifest of another shape is refused. */
export async function loadWorldTiles(): Promise<WorldTiles> {
	const manifest = readTilesManifest(await tilesLoad());
	if (!manifest) throw new Error('The world tiles manifest is not readable');
	return manifest;
}

/** Tests: load the pieces from elsewhere. */
export function setMapDataLoaders(next: {
	catalogue?: () => Promise<TextModule>;
	layers?: () => Promise<TextModule>;
	layout?: () => Promise<TextModule>;
	tiles?: () => Promise<TextModule>;
}): void {
	loaded = null;
	if (next.catalogue) catalogueLoad = loader(next.catalogue);
	if (next.layers) layersLoad = loader(next.layers);
	if (next.layout) layoutLoad = loader(next.layout);
	if (next.tiles) tilesLoad = loader(next.tiles);
}

/** The tier of a zone by its id or its map name (names compared without case), from the catalogue. */
export function zoneTierOf(catalogue: ZoneCatalogue): (zone: string) => number | null {
	const byName = new Map(catalogue.maps.map((m) => [m.displayName.trim().toLowerCase(), m]));
	return (zone) => {
		const map = catalogue.byIndex(zone) ?? byName.get(zone.trim().toLowerCase()) ?? null;
		return map ? describeMap(map).tier : null;
	};
}
