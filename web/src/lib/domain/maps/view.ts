/**
 * What the world map page shows, apart from its drawing: the address, the slice of results, a map's facts,
 * portals and minimap points, the world view's projection, pan and zoom, and the layers the user chose.
 */
import * as v from 'valibot';
import { lenientObject } from '$lib/platform/schemas';
import type { LayoutZone, MapLayers, WorldLayout } from './catalogue';
import { describeMap, minimapPoint, pveSpotSize, type ZoneMap } from './zones';

// ---- address ----------------------------------------------------------------------------------------------

export type MapsView = 'world' | 'list';

export interface MapsAddress {
	selected: string | null;
	view: MapsView;
}

/** `map` holds the selected index (upper-cased), `view` the view; with no map, the world shows unless `list` is asked. */
export function readAddress(params: URLSearchParams): MapsAddress {
	const selected = (params.get('map') ?? '').trim().toUpperCase() || null;
	const asked = params.get('view');
	return { selected, view: asked === 'world' || (selected === null && asked !== 'list') ? 'world' : 'list' };
}

/** The address with a new selection or view; the other query keys stay. */
export function addressWith(url: URL, change: { map?: string | null; view?: MapsView }): string {
	const next = new URL(url);
	if (change.map !== undefined) {
		if (change.map) next.searchParams.set('map', change.map.toUpperCase());
		else next.searchParams.delete('map');
	}
	if (change.view) next.searchParams.set('view', change.view);
	return `${next.pathname}${next.search}${next.hash}`;
}

// ---- results ----------------------------------------------------------------------------------------------

export const RESULTS_STEP = 60;

/** The first `count` results, with the selected map added when it lies beyond them. */
export function shownResults(results: readonly ZoneMap[], count: number, selected: string | null): ZoneMap[] {
	const shown = results.slice(0, count);
	if (selected && !shown.some((m) => m.index.toUpperCase() === selected)) {
		const chosen = results.find((m) => m.index.toUpperCase() === selected);
		if (chosen) shown.push(chosen);
	}
	return shown;
}

// ---- detail -----------------------------------------------------------------------------------------------

export type FactKey = 'kind' | 'biome' | 'tier' | 'faction' | 'region' | 'depth' | 'index' | 'technicalName' | 'type';

/** The facts the map's names give, in order; the ones it does not have are left out. */
export function mapFacts(map: ZoneMap): { key: FactKey; value: string | number; worded: boolean }[] {
	const d = describeMap(map);
	const facts: { key: FactKey; value: string | number | null; worded: boolean }[] = [
		{ key: 'kind', value: d.kind, worded: true },
		{ key: 'biome', value: d.biome, worded: true },
		{ key: 'tier', value: d.tier, worded: false },
		{ key: 'faction', value: d.faction, worded: true },
		{ key: 'region', value: d.region, worded: true },
		{ key: 'depth', value: d.depth, worded: false },
		{ key: 'index', value: map.index, worded: false },
		{ key: 'technicalName', value: map.technicalName, worded: false },
		{ key: 'type', value: map.type, worded: false }
	];
	return facts.filter(
		(f): f is { key: FactKey; value: string | number; worded: boolean } => f.value !== null && f.value !== ''
	);
}

export const SPECIAL_PLACES = [
	'outlands_teleportation_portal',
	'hell_hellden_portal',
	'smuggler_marketplace',
	'smuggler_trader',
	'mist_trader'
] as const;
export type SpecialPlace = (typeof SPECIAL_PLACES)[number];

export type PortalEntry = { kind: 'entrance' | 'exit'; city: string } | { kind: 'place'; place: SpecialPlace };

/** Portals to and from cities ("Portal_Entrance_" or "Portal_Exit_" and a city), then the special places. */
export function mapPortals(map: ZoneMap): PortalEntry[] {
	const out: PortalEntry[] = [];
	const seen = new Set<string>();
	for (const portal of map.portals ?? []) {
		const name = String(portal.name ?? portal.type ?? '');
		const match = /^Portal_(Entrance|Exit)_(.+)$/i.exec(name);
		if (!match) continue;
		const entry = { kind: match[1].toLowerCase() as 'entrance' | 'exit', city: match[2].replace(/_/g, ' ').trim() };
		const key = `${entry.kind}:${entry.city}`;
		if (!seen.has(key)) {
			seen.add(key);
			out.push(entry);
		}
	}
	for (const place of map.places ?? []) {
		const kind = String(place.kind ?? '').toLowerCase();
		if ((SPECIAL_PLACES as readonly string[]).includes(kind) && !seen.has(kind)) {
			seen.add(kind);
			out.push({ kind: 'place', place: kind as SpecialPlace });
		}
	}
	return out;
}

export interface MinimapMark {
	key: string;
	left: number;
	top: number;
	/** A point-of-interest category ("pve-solo" for a solo PvE spot), or "spot-" and a resource type. */
	category: string;
	label: string;
}

/** The points of interest and resource spots that fall on the map's minimap, as shares of the image. */
export function minimapMarks(map: ZoneMap, layers: MapLayers): MinimapMark[] {
	const marks: MinimapMark[] = [];
	layers.pois.forEach((poi, i) => {
		const [x, , z] = String(poi.pos ?? '')
			.trim()
			.split(/\s+/)
			.map(Number);
		const at = Number.isFinite(x) && Number.isFinite(z) ? minimapPoint(map, x, z) : null;
		if (!at) return;
		const size = poi.category === 'pve' ? pveSpotSize(poi.ref) : null;
		marks.push({
			key: `p${i}`,
			...at,
			category: poi.category === 'pve' ? (size ? `pve-${size}` : 'pve') : poi.category,
			label: poi.ref
		});
	});
	layers.spots.forEach((spot, i) => {
		spot.points.forEach(([x, y], j) => {
			const at = minimapPoint(map, x, y);
			if (at)
				marks.push({
					key: `s${i}.${j}`,
					...at,
					category: `spot-${spot.type}`,
					label: `${spot.type} T${spot.tiers.join('/')}`
				});
		});
	});
	return marks;
}

// ---- world view -------------------------------------------------------------------------------------------

const STRETCH = 1.41;
const COS45 = Math.SQRT1_2;
export const MAX_SCALE = 40;

/** The world layout as drawn: turned by 45° and stretched 1.41 across. */
export function project(x: number, y: number): [number, number] {
	return [(x - y) * COS45 * STRETCH, (x + y) * COS45];
}

export interface DrawnZone {
	index: string;
	points: string;
	cx: number;
	cy: number;
	zone: LayoutZone;
}

export interface DrawnWorld {
	zones: DrawnZone[];
	roads: { key: string; x1: number; y1: number; x2: number; y2: number; kind: 'road' | 'tunnel' | 'dungeon' }[];
	bounds: { minX: number; minY: number; maxX: number; maxY: number };
}

/** The layout's cells and links in drawing coordinates, with their bounds. */
export function drawWorld(layout: WorldLayout): DrawnWorld {
	const centres = new Map<string, [number, number]>();
	let minX = Infinity;
	let minY = Infinity;
	let maxX = -Infinity;
	let maxY = -Infinity;
	const zones = layout.zones.map((zone) => {
		const corners: string[] = [];
		for (let i = 0; i + 1 < zone.cell.length; i += 2) {
			const [px, py] = project(zone.cell[i], zone.cell[i + 1]);
			minX = Math.min(minX, px);
			maxX = Math.max(maxX, px);
			minY = Math.min(minY, py);
			maxY = Math.max(maxY, py);
			corners.push(`${px.toFixed(1)},${py.toFixed(1)}`);
		}
		const [cx, cy] = project(zone.x, zone.y);
		centres.set(zone.index.toUpperCase(), [cx, cy]);
		return { index: zone.index.toUpperCase(), points: corners.join(' '), cx, cy, zone };
	});
	const roads: DrawnWorld['roads'] = [];
	const link = (key: string, from: string, to: string, kind: 'road' | 'tunnel' | 'dungeon') => {
		const a = centres.get(from.toUpperCase());
		const b = centres.get(to.toUpperCase());
		if (a && b) roads.push({ key, x1: a[0], y1: a[1], x2: b[0], y2: b[1], kind });
	};
	layout.roads.forEach((r, i) => link(`r${i}`, r.from, r.to, 'road'));
	layout.tunnels.forEach((t, i) => link(`t${i}`, t.from, t.to, 'tunnel'));
	if (!Number.isFinite(minX)) [minX, minY, maxX, maxY] = [0, 0, 1, 1];
	return { zones, roads, bounds: { minX, minY, maxX, maxY } };
}

export interface ViewTransform {
	scale: number;
	x: number;
	y: number;
}

/** The transform that shows the whole drawing in a box, with a small margin. */
export function fitTransform(bounds: DrawnWorld['bounds'], width: number, height: number): ViewTransform {
	const w = Math.max(1, bounds.maxX - bounds.minX);
	const h = Math.max(1, bounds.maxY - bounds.minY);
	const scale = Math.min(MAX_SCALE, (Math.max(1, width) * 0.94) / w, (Math.max(1, height) * 0.94) / h);
	return {
		scale,
		x: width / 2 - ((bounds.minX + bounds.maxX) / 2) * scale,
		y: height / 2 - ((bounds.minY + bounds.maxY) / 2) * scale
	};
}

/** Zooms by `factor` about a point of the box, the scale kept between `min` and 40. */
export function zoomAt(view: ViewTransform, factor: number, px: number, py: number, min: number): ViewTransform {
	const scale = Math.min(MAX_SCALE, Math.max(min, view.scale * factor));
	const k = scale / view.scale;
	return { scale, x: px - (px - view.x) * k, y: py - (py - view.y) * k };
}

// ---- layers -----------------------------------------------------------------------------------------------

export const WORLD_LAYERS_KEY = 'tq-manager/world-layers';

const worldLayersSchema = lenientObject({
	colouring: v.fallback(v.picklist(['quality', 'time']), 'quality'),
	dungeons: v.fallback(v.boolean(), false),
	labels: v.fallback(v.boolean(), true),
	/** The world tiles under the cells (where the build names an asset host). */
	tiles: v.fallback(v.boolean(), true)
});
export type WorldLayers = v.InferOutput<typeof worldLayersSchema>;

export const DEFAULT_LAYERS: WorldLayers = v.parse(worldLayersSchema, {});

export const normaliseLayers = (raw: unknown): WorldLayers => v.parse(worldLayersSchema, raw);

/** A steady colour slot (0 to 5) for a time region's name. */
export function timeRegionSlot(name: string): number {
	let h = 0;
	for (const c of name) h = (h * 31 + c.charCodeAt(0)) >>> 0;
	return h % 6;
}
