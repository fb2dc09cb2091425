/**
 * The world map's zone catalogue: what a map's names say about it (kind, biome, tier, faction, region,
 * zone colour), the search, and the facts of a map's detail (exits, resources, dungeons, chests).
 */
import { foldText } from '$lib/platform/formats/text';

export interface ZoneMap {
	index: string;
	displayName: string;
	technicalName: string;
	type: string;
	connections?: { to: string; roadType?: string; pos?: string; leadsTo?: 'tunnel' | 'den'; tunnelTo?: string }[];
	dungeons?: { type?: string; kind?: string }[];
	portals?: { type?: string; name?: string }[];
	smugglers?: unknown[];
	places?: { kind?: string; type?: string; pos?: string }[];
	resources?: { type: string; tier: number; count: number }[];
	chests?: { size: 'small' | 'medium' | 'big' }[];
	territories?: unknown[];
	worldBosses?: unknown[];
	geometry?: { minimapBoundsMin?: string; minimapBoundsMax?: string };
}

export type ZoneColour = 'city' | 'safe' | 'yellow' | 'red' | 'black' | 'roads';
export const ZONE_COLOURS: readonly ZoneColour[] = ['city', 'safe', 'yellow', 'red', 'black', 'roads'];
export const BIOMES = ['forest', 'highland', 'mountain', 'steppe', 'swamp', 'mists', 'avalon'] as const;
export type Biome = (typeof BIOMES)[number];

const KINDS: Record<string, string> = {
	WRL: 'world',
	CTY: 'city',
	STT: 'startingCity',
	HBS: 'homebase',
	RDS: 'roads',
	TUT: 'tutorial'
};
const BIOME_CODES: Record<string, Biome> = {
	SW: 'swamp',
	ST: 'steppe',
	HL: 'highland',
	FR: 'forest',
	MN: 'mountain',
	MI: 'mists',
	RO: 'avalon'
};
const FACTIONS: Record<string, string> = {
	HER: 'heretic',
	UND: 'undead',
	KPR: 'keeper',
	MOR: 'morgana',
	AVA: 'avalonian'
};
const REGIONS: Record<string, string> = { ROY: 'royal', OUT: 'outlands', AVA: 'avalon', MIS: 'mists' };
const SAFE_TYPES = new Set(['SAFEAREA', 'STARTAREA', 'TUTORIAL', 'SAFEAREA_TUTORIAL']);

export interface MapDescription {
	kind: string | null;
	biome: Biome | null;
	tier: number | null;
	faction: string | null;
	region: string | null;
	depth: number | null;
	colour: ZoneColour;
}

export function zoneColour(type: string): ZoneColour {
	const t = type.toUpperCase();
	if (t.startsWith('PLAYERCITY_') || t === 'STARTINGCITY') return 'city';
	if (t.startsWith('TUNNEL_')) return 'roads';
	if (SAFE_TYPES.has(t)) return 'safe';
	for (const colour of ['black', 'red', 'yellow'] as const) if (t.includes(colour.toUpperCase())) return colour;
	return 'safe';
}

export function describeMap(map: Pick<ZoneMap, 'technicalName' | 'type'>): MapDescription {
	const parts = map.technicalName.toUpperCase().split('_');
	const tierAt = parts.findIndex((p) => /^T[1-8]$/.test(p));
	const black = /^OPENPVP_BLACK_(\d)/.exec(map.type.toUpperCase());
	const quarter = tierAt >= 0 ? /^Q(\d)$/.exec(parts[tierAt + 3] ?? '') : null;
	return {
		kind: KINDS[parts[1] ?? ''] ?? null,
		biome: BIOME_CODES[parts[2] ?? ''] ?? null,
		tier: tierAt >= 0 ? Number(parts[tierAt].slice(1)) : null,
		faction: tierAt >= 0 ? (FACTIONS[parts[tierAt + 1] ?? ''] ?? null) : null,
		region: tierAt >= 0 ? (REGIONS[parts[tierAt + 2] ?? ''] ?? null) : null,
		depth: black ? Number(black[1]) : quarter ? Number(quarter[1]) : null,
		colour: zoneColour(map.type)
	};
}

/** The size of a PvE spot from its asset name: the word after "_PVE_". */
export function pveSpotSize(ref: string): 'solo' | 'group' | 'raid' | null {
	const word = /_PVE_([A-Z]+)/.exec(ref.toUpperCase())?.[1];
	return word === 'SOLO' ? 'solo' : word === 'GROUP' ? 'group' : word === 'RAID' ? 'raid' : null;
}

export interface MapFilter {
	query: string;
	colour: ZoneColour | null;
	tier: number | null;
	biome: Biome | null;
}

const searchTexts = new WeakMap<ZoneMap, string>();
const searchText = (map: ZoneMap) => {
	let found = searchTexts.get(map);
	if (found === undefined) {
		found = foldText(`${map.displayName} ${map.index} ${map.technicalName} ${map.type}`);
		searchTexts.set(map, found);
	}
	return found;
};

/** Maps that hold every word of the query and match the filters, best matches first, else in catalogue order. */
export function searchMaps(maps: readonly ZoneMap[], filter: MapFilter): ZoneMap[] {
	const query = foldText(filter.query.trim());
	const words = query.split(/\s+/).filter(Boolean);
	const ranked: { map: ZoneMap; rank: number; order: number }[] = [];
	maps.forEach((map, order) => {
		if (words.length && !words.every((w) => searchText(map).includes(w))) return;
		if (filter.colour || filter.tier !== null || filter.biome) {
			const d = describeMap(map);
			if (filter.colour && d.colour !== filter.colour) return;
			if (filter.tier !== null && d.tier !== filter.tier) return;
			if (filter.biome && d.biome !== filter.biome) return;
		}
		const name = foldText(map.displayName);
		const rank = !query ? 2 : query === foldText(map.index) || query === name ? 0 : name.startsWith(query) ? 1 : 2;
		ranked.push({ map, rank, order });
	});
	return ranked.sort((a, b) => a.rank - b.rank || a.order - b.order).map((r) => r.map);
}

export interface Exit {
	kind: 'exit' | 'tunnel' | 'den';
	index: string;
	roadType: string;
}

export function mapExits(map: ZoneMap): Exit[] {
	const seen = new Set<string>();
	const out: Exit[] = [];
	for (const c of map.connections ?? []) {
		const kind = c.leadsTo === 'tunnel' || c.leadsTo === 'den' ? c.leadsTo : 'exit';
		const index = (c.tunnelTo ?? c.to ?? '').toUpperCase();
		if (!index || seen.has(`${kind}:${index}`)) continue;
		seen.add(`${kind}:${index}`);
		out.push({ kind, index, roadType: c.roadType ?? '' });
	}
	return out;
}

export interface ResourceGroup {
	type: string;
	tiers: number[];
	count: number;
	lowest: number;
	highest: number;
}

/** Resources by type; tier-1 ones only on tier-1 maps or when there is nothing else. */
export function mapResources(map: ZoneMap): ResourceGroup[] {
	const tier = describeMap(map).tier;
	const all = map.resources ?? [];
	const higher = all.filter((r) => r.tier !== 1);
	const kept = tier === 1 || higher.length === 0 ? all : higher;
	const groups = new Map<string, ResourceGroup>();
	for (const r of kept) {
		const g = groups.get(r.type) ?? { type: r.type, tiers: [], count: 0, lowest: r.tier, highest: r.tier };
		if (!g.tiers.includes(r.tier)) g.tiers.push(r.tier);
		g.count += r.count;
		g.lowest = Math.min(g.lowest, r.tier);
		g.highest = Math.max(g.highest, r.tier);
		groups.set(r.type, g);
	}
	for (const g of groups.values()) g.tiers.sort((a, b) => a - b);
	return [...groups.values()].sort((a, b) => b.count - a.count || a.type.localeCompare(b.type));
}

/** Dungeons counted by kind, the solo entrances left out. */
export function mapDungeons(map: ZoneMap): { kind: string; count: number }[] {
	const counts = new Map<string, number>();
	for (const d of map.dungeons ?? []) {
		const kind = (d.kind ?? d.type ?? '').trim();
		if (!kind || /SOLO/i.test(kind)) continue;
		counts.set(kind, (counts.get(kind) ?? 0) + 1);
	}
	return [...counts]
		.map(([kind, count]) => ({ kind, count }))
		.sort((a, b) => b.count - a.count || a.kind.localeCompare(b.kind));
}

export function mapChests(map: ZoneMap): Record<'small' | 'medium' | 'big', number> {
	const out = { small: 0, medium: 0, big: 0 };
	for (const c of map.chests ?? []) if (c.size in out) out[c.size] += 1;
	return out;
}

/** Where a map position falls on its minimap, as shares of the image; null outside it. */
export function minimapPoint(map: ZoneMap, x: number, y: number): { left: number; top: number } | null {
	const min = (map.geometry?.minimapBoundsMin ?? '').split(/\s+/).map(Number);
	const max = (map.geometry?.minimapBoundsMax ?? '').split(/\s+/).map(Number);
	if (
		min.length < 2 ||
		max.length < 2 ||
		![...min, ...max].every(Number.isFinite) ||
		max[0] === min[0] ||
		max[1] === min[1]
	)
		return null;
	const left = (x - min[0]) / (max[0] - min[0]);
	const top = (y - min[1]) / (max[1] - min[1]);
	return left < 0 || left > 1 || top < 0 || top > 1 ? null : { left, top };
}

/** Follows the player's zone: which map to open for a new zone, or null to stay. */
export class ZoneFollower {
	#followed: string | null = null;

	/** `selected` is the map shown now; the first zone seen while one is shown only becomes the followed one. */
	next(
		zone: string | null | undefined,
		options: { follow: boolean; selected: string | null; known: (index: string) => boolean }
	): string | null {
		const index = (zone ?? '').trim().toUpperCase();
		if (!options.follow || !index || !options.known(index) || index === this.#followed) return null;
		const first = this.#followed === null;
		this.#followed = index;
		if (first && options.selected !== null) return null;
		return options.selected === index ? null : index;
	}

	get followed(): string | null {
		return this.#followed;
	}
}
