/**
 * Farm sites (player islands and other places with farm buildings) as the capture reports them: plot
 * times, merging a report into the kept sites, plot and building states, and the labels the page shows.
 */
import { objectOrEmpty } from '$lib/platform/schemas';

export interface Plot {
	key: string;
	item: string;
	position: [number, number] | null;
	plantedAt: number;
	readyAt: number | null;
	seenAt: number;
	fedUntil: number | null;
	focusedAt: number | null;
	feedings: number;
}
export interface Building {
	key: string;
	item: string;
	position: [number, number] | null;
	seenAt: number;
}
export interface FarmSite {
	key: string;
	zone: string;
	zoneName: string;
	land: string;
	characters: string[];
	seenAt: number;
	plots: Plot[];
	buildings: Building[];
	island: { home: string; homeName: string; owner: string } | null;
	level: number | null;
	harvested: { key: string; at: number }[];
	manual?: boolean;
}

/** How long an item takes to grow, and for animals how long a point of food lasts. */
export interface Growth {
	growSeconds: number;
	secondsPerNutrition?: number;
}
export type GrowthOf = (itemId: string) => Growth | null;

export const HARVESTED_KEPT = 500;
export const FEEDING_STEP_MS = 600_000;
export const STALE_MS = 7 * 24 * 3600_000;

const rec = objectOrEmpty;
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const position = (v: unknown): [number, number] | null =>
	Array.isArray(v) && v.length >= 2 && num(v[0]) !== null && num(v[1]) !== null
		? [v[0] as number, v[1] as number]
		: null;

/** A plot of a capture report with its times computed from the growth table. */
export function reportedPlot(raw: unknown, growthOf: GrowthOf): Plot | null {
	const v = rec(raw);
	const plantedAt = num(v.plantedAt);
	if (!text(v.key) || !text(v.item) || plantedAt === null) return null;
	const growth = growthOf(text(v.item));
	const food = rec(v.food);
	const nutrition = num(food.nutrition);
	const rate = num(food.rate);
	const at = num(food.at);
	const perPoint = growth?.secondsPerNutrition;
	const fedUntil =
		nutrition !== null && nutrition >= 0 && rate !== null && rate > 0 && at !== null && perPoint
			? at + nutrition * perPoint * 1000 * rate
			: null;
	const boostedAt = num(v.boostedAt);
	return {
		key: text(v.key),
		item: text(v.item),
		position: position(v.position),
		plantedAt,
		readyAt: growth ? plantedAt + growth.growSeconds * 1000 : null,
		seenAt: num(v.seenAt) ?? plantedAt,
		fedUntil,
		focusedAt: boostedAt !== null && boostedAt >= plantedAt ? boostedAt : null,
		feedings: fedUntil !== null ? 1 : 0
	};
}

/** A stored site, or null when it lacks what every site needs. */
export function storedSite(raw: unknown): FarmSite | null {
	const v = rec(raw);
	if (!text(v.key) || !Array.isArray(v.plots) || !Array.isArray(v.characters)) return null;
	const plots = v.plots.flatMap((p): Plot[] => {
		const r = rec(p);
		const readyAt = r.readyAt === null ? null : num(r.readyAt);
		if (
			!text(r.key) ||
			!text(r.item) ||
			num(r.plantedAt) === null ||
			num(r.seenAt) === null ||
			(r.readyAt !== null && readyAt === null)
		)
			return [];
		const fedUntil = num(r.fedUntil);
		return [
			{
				key: text(r.key),
				item: text(r.item),
				position: position(r.position),
				plantedAt: r.plantedAt as number,
				readyAt,
				seenAt: r.seenAt as number,
				fedUntil,
				focusedAt: num(r.focusedAt),
				feedings: num(r.feedings) ?? (fedUntil !== null ? 1 : 0)
			}
		];
	});
	return { ...siteShape(v), plots };
}

function siteShape(v: Record<string, unknown>): FarmSite {
	const island = rec(v.island);
	const level = num(v.level);
	return {
		key: text(v.key),
		zone: text(v.zone),
		zoneName: text(v.zoneName),
		land: text(v.land),
		characters: (Array.isArray(v.characters) ? v.characters : []).filter((c): c is string => typeof c === 'string'),
		seenAt: num(v.seenAt) ?? 0,
		plots: [],
		buildings: (Array.isArray(v.buildings) ? v.buildings : []).flatMap((b) => {
			const r = rec(b);
			return text(r.key) && text(r.item)
				? [{ key: text(r.key), item: text(r.item), position: position(r.position), seenAt: num(r.seenAt) ?? 0 }]
				: [];
		}),
		island:
			v.island && (text(island.home) || text(island.homeName))
				? { home: text(island.home), homeName: text(island.homeName), owner: text(island.owner) }
				: null,
		level: level !== null && Number.isInteger(level) && level >= 1 && level <= 6 ? level : null,
		harvested: (Array.isArray(v.harvested) ? v.harvested : []).flatMap((h) => {
			const r = rec(h);
			return text(r.key) && num(r.at) !== null ? [{ key: text(r.key), at: r.at as number }] : [];
		}),
		...(v.manual === true ? { manual: true } : {})
	};
}

const samePosition = (a: Plot['position'], b: Plot['position']) =>
	a !== null && b !== null && a[0] === b[0] && a[1] === b[1];

function mergeHarvested(a: FarmSite['harvested'], b: FarmSite['harvested']) {
	const latest = new Map<string, number>();
	for (const h of [...a, ...b]) latest.set(h.key, Math.max(latest.get(h.key) ?? -Infinity, h.at));
	return [...latest]
		.map(([key, at]) => ({ key, at }))
		.sort((x, y) => x.at - y.at)
		.slice(-HARVESTED_KEPT);
}

/** Plots that were harvested after they were planted are gone; a plot planted later on the same spot replaces an older one. */
function settlePlots(plots: Plot[], harvested: FarmSite['harvested']): Plot[] {
	const harvestAt = new Map(harvested.map((h) => [h.key, h.at]));
	const live = plots.filter((p) => !((harvestAt.get(p.key) ?? -Infinity) >= p.plantedAt));
	return live.filter(
		(p) => !live.some((q) => q !== p && samePosition(p.position, q.position) && q.plantedAt > p.plantedAt)
	);
}

function mergePlot(known: Plot | undefined, reported: Plot): Plot {
	if (!known) return reported;
	if (reported.seenAt < known.seenAt) return known;
	let feedings = known.feedings;
	if (reported.fedUntil !== null && (known.fedUntil === null || reported.fedUntil > known.fedUntil + FEEDING_STEP_MS))
		feedings += 1;
	return { ...reported, feedings };
}

function mergeBuildings(known: Building[], reported: Building[]): Building[] {
	const out = [...known];
	for (const b of reported) {
		const i = out.findIndex(
			(k) =>
				k.key === b.key ||
				(k.position && b.position && k.position[0] === b.position[0] && k.position[1] === b.position[1])
		);
		if (i < 0) out.push(b);
		else if (b.seenAt >= out[i].seenAt) out[i] = b;
	}
	return out;
}

/** One reported site merged into the kept one of the same key (or added). */
export function mergeSite(known: FarmSite | null, raw: unknown, growthOf: GrowthOf): FarmSite | null {
	const v = rec(raw);
	if (!text(v.key)) return null;
	const reported = siteShape(v);
	const plots = (Array.isArray(v.plots) ? v.plots : []).flatMap((p) => {
		const plot = reportedPlot(p, growthOf);
		return plot ? [plot] : [];
	});
	if (!known) return { ...reported, plots: settlePlots(plots, reported.harvested) };
	const harvested = mergeHarvested(known.harvested, reported.harvested);
	const byKey = new Map(known.plots.map((p) => [p.key, p]));
	for (const plot of plots) byKey.set(plot.key, mergePlot(byKey.get(plot.key), plot));
	return {
		...known,
		seenAt: Math.max(known.seenAt, reported.seenAt),
		characters: [...new Set([...known.characters, ...reported.characters])],
		zoneName: reported.zoneName || known.zoneName,
		island: reported.island ?? known.island,
		level: reported.level ?? known.level,
		harvested,
		buildings: mergeBuildings(known.buildings, reported.buildings),
		plots: settlePlots([...byKey.values()], harvested)
	};
}

/** A fingerprint of a report: keys, times, counts, levels and island homes, enough to skip a repeat. */
export function reportFingerprint(report: readonly unknown[]): string {
	return JSON.stringify(
		report.map((raw) => {
			const v = rec(raw);
			const plots = Array.isArray(v.plots) ? v.plots.map(rec) : [];
			return [
				v.key,
				v.seenAt,
				v.level,
				rec(v.island).home,
				plots.map((p) => [p.key, p.plantedAt, p.seenAt, rec(p.food).at, rec(p.food).nutrition, p.boostedAt]),
				Array.isArray(v.buildings) ? v.buildings.length : 0,
				Array.isArray(v.harvested) ? v.harvested.length : 0
			];
		})
	);
}

export type PlotState = 'unknown' | 'hungry' | 'growing' | 'ready';

export function plotState(plot: Plot, now: number): PlotState {
	if (plot.readyAt === null) return 'unknown';
	const starving = plot.fedUntil !== null && plot.fedUntil < plot.readyAt;
	if (starving && (plot.fedUntil as number) <= now) return 'hungry';
	if (starving || plot.readyAt > now) return 'growing';
	return 'ready';
}

export type BuildingKind = 'farm' | 'herbGarden' | 'pasture' | 'kennel';
const KINDS: Record<string, BuildingKind> = {
	FARMHOUSE: 'farm',
	HERBGARDEN: 'herbGarden',
	PASTURE: 'pasture',
	KENNEL: 'kennel'
};
export const PLOTS_PER_BUILDING: Record<BuildingKind, number> = { farm: 9, herbGarden: 9, pasture: 9, kennel: 4 };
export const LEVEL_LIMITS: Record<number, number> = { 1: 1, 2: 3, 3: 6, 4: 9, 5: 12, 6: 16 };

export const buildingKind = (item: string): BuildingKind | null =>
	KINDS[item.replace(/^T\d+_/, '').replace(/@\d+$/, '')] ?? null;

/** Each plot goes to the nearest farm building within 9 units (the larger of the two distances); the rest are loose. */
export function plotsByBuilding(site: FarmSite): { byBuilding: Map<string, Plot[]>; loose: Plot[] } {
	const buildings = site.buildings.filter((b) => b.position && buildingKind(b.item));
	const byBuilding = new Map<string, Plot[]>(buildings.map((b) => [b.key, []]));
	const loose: Plot[] = [];
	for (const plot of site.plots) {
		let best: Building | null = null;
		let bestDistance = Infinity;
		for (const b of buildings) {
			if (!plot.position || !b.position) continue;
			const d = Math.max(Math.abs(plot.position[0] - b.position[0]), Math.abs(plot.position[1] - b.position[1]));
			if (d <= 9 && d < bestDistance) {
				best = b;
				bestDistance = d;
			}
		}
		if (best) byBuilding.get(best.key)!.push(plot);
		else loose.push(plot);
	}
	return { byBuilding, loose };
}

export interface GroupStatus {
	state: 'empty' | PlotState;
	counts: Record<PlotState, number>;
	planted: number;
	nextReadyAt: number | null;
	lastReadyAt: number | null;
	/** The earliest time a plot that would starve runs out of food. */
	feedBy: number | null;
}

export function groupStatus(plots: readonly Plot[], now: number): GroupStatus {
	const counts: Record<PlotState, number> = { unknown: 0, hungry: 0, growing: 0, ready: 0 };
	let nextReadyAt: number | null = null;
	let lastReadyAt: number | null = null;
	let feedBy: number | null = null;
	for (const plot of plots) {
		counts[plotState(plot, now)] += 1;
		if (plot.readyAt !== null) {
			if (plot.readyAt > now && (nextReadyAt === null || plot.readyAt < nextReadyAt)) nextReadyAt = plot.readyAt;
			if (lastReadyAt === null || plot.readyAt > lastReadyAt) lastReadyAt = plot.readyAt;
			if (plot.fedUntil !== null && plot.fedUntil < plot.readyAt && (feedBy === null || plot.fedUntil < feedBy))
				feedBy = plot.fedUntil;
		}
	}
	const state = !plots.length
		? 'empty'
		: counts.hungry
			? 'hungry'
			: counts.growing
				? 'growing'
				: counts.ready
					? 'ready'
					: 'unknown';
	return { state, counts, planted: plots.length, nextReadyAt, lastReadyAt, feedBy };
}

/** When the whole site is ready: 0 while any plot will starve first, else its latest ready time. */
export function siteReadyAt(site: FarmSite): number | null {
	if (!site.plots.length) return null;
	let latest = 0;
	for (const plot of site.plots) {
		if (plot.readyAt === null) return null;
		if (plot.fedUntil !== null && plot.fedUntil < plot.readyAt) return 0;
		latest = Math.max(latest, plot.readyAt);
	}
	return latest;
}

export const isStale = (site: FarmSite, now: number) => now - site.seenAt > STALE_MS;

/** The slots that the island's level allows for buildings, and whether it has more than that. */
export function levelPlots(site: FarmSite): { used: number; limit: number; tooMany: boolean } | null {
	if (site.level === null) return null;
	const used = site.buildings.filter((b) => buildingKind(b.item)).length;
	const limit = LEVEL_LIMITS[site.level];
	return { used, limit, tooMany: used > limit };
}

export type SiteLabel =
	| { key: 'islands.island'; city: string; suffix: string }
	| { text: string; suffix: string }
	| { key: 'islands.unknownZone'; suffix: string };

/** Labels of the sites; sites that read alike get their owner added when it tells them apart, else a number. */
export function siteLabels(sites: readonly FarmSite[]): Map<string, SiteLabel> {
	const base = (s: FarmSite): SiteLabel =>
		s.island
			? { key: 'islands.island', city: s.island.homeName || s.island.home, suffix: '' }
			: s.zoneName
				? { text: s.zoneName, suffix: '' }
				: { key: 'islands.unknownZone', suffix: '' };
	const id = (l: SiteLabel) => JSON.stringify({ ...l, suffix: '' });
	const groups = new Map<string, FarmSite[]>();
	for (const s of sites) groups.set(id(base(s)), [...(groups.get(id(base(s))) ?? []), s]);
	const out = new Map<string, SiteLabel>();
	for (const group of groups.values()) {
		group.forEach((s, i) => {
			const label = base(s);
			if (group.length > 1) {
				const owner = s.island?.owner ?? '';
				const unique = owner !== '' && group.filter((o) => o.island?.owner === owner).length === 1;
				label.suffix = unique ? ` · ${owner}` : ` #${i + 1}`;
			}
			out.set(s.key, label);
		});
	}
	return out;
}

/** Buildings of a manual island: T1 buildings of each kind, 100 units apart. */
export function manualBuildings(counts: Record<BuildingKind, number>, now: number): Building[] {
	const items: Record<BuildingKind, string> = {
		farm: 'T1_FARMHOUSE',
		herbGarden: 'T1_HERBGARDEN',
		pasture: 'T1_PASTURE',
		kennel: 'T1_KENNEL'
	};
	const out: Building[] = [];
	for (const kind of Object.keys(items) as BuildingKind[]) {
		const n = Math.min(20, Math.max(0, Math.round(counts[kind] ?? 0)));
		for (let i = 0; i < n; i++)
			out.push({ key: `${kind}-${i}`, item: items[kind], position: [out.length * 100, 0], seenAt: now });
	}
	return out;
}

export interface SiteFilter {
	character: string | null;
	city: string | null;
	kind: BuildingKind | null;
}

/** The city a site's island belongs to, as the page names it; null for sites that are no island. */
export const siteCity = (site: FarmSite): string | null =>
	site.island ? site.island.homeName || site.island.home || null : null;

/** The sites the filters keep: seen by the character, on an island of the city, with a building of the kind. */
export function filterSites(sites: readonly FarmSite[], filter: SiteFilter): FarmSite[] {
	return sites.filter(
		(s) =>
			(!filter.character || s.characters.includes(filter.character)) &&
			(!filter.city || siteCity(s) === filter.city) &&
			(!filter.kind || s.buildings.some((b) => buildingKind(b.item) === filter.kind))
	);
}

export interface SitesSummary {
	islands: number;
	planted: number;
	/** Planted plots over the buildings' slots, as a percentage; null without buildings. */
	fill: number | null;
	ready: number;
	hungry: number;
	animals: number;
	/** Animals whose food lasts beyond now. */
	fed: number;
	/** The weekly profit of the linked sets that could be priced, and of how many sites. */
	perWeek: number;
	priced: number;
	/** Sites whose linked set has an item without a price. */
	unpriced: number;
}

/** The page's summary of the shown sites; `weeklyOf` gives a site's linked weekly profit (undefined: no set linked, null: unpriced). */
export function sitesSummary(
	sites: readonly FarmSite[],
	now: number,
	isAnimal: (item: string) => boolean,
	weeklyOf: (site: FarmSite) => number | null | undefined
): SitesSummary {
	const out: SitesSummary = {
		islands: sites.length,
		planted: 0,
		fill: null,
		ready: 0,
		hungry: 0,
		animals: 0,
		fed: 0,
		perWeek: 0,
		priced: 0,
		unpriced: 0
	};
	let slots = 0;
	for (const site of sites) {
		out.planted += site.plots.length;
		for (const b of site.buildings) {
			const kind = buildingKind(b.item);
			if (kind) slots += PLOTS_PER_BUILDING[kind];
		}
		const state = groupStatus(site.plots, now).state;
		if (state === 'ready') out.ready += 1;
		if (state === 'hungry') out.hungry += 1;
		for (const plot of site.plots) {
			if (!isAnimal(plot.item)) continue;
			out.animals += 1;
			if (plot.fedUntil !== null && plot.fedUntil > now) out.fed += 1;
		}
		const weekly = weeklyOf(site);
		if (weekly === null) out.unpriced += 1;
		else if (weekly !== undefined) {
			out.perWeek += weekly;
			out.priced += 1;
		}
	}
	out.fill = slots ? (out.planted / slots) * 100 : null;
	return out;
}
