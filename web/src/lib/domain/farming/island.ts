/**
 * Island mode of the farming planner: the city bonus follows the island's city, and the plots the list
 * plans are compared, per building kind, with the island's buildings.
 */
import { bonusCitiesOf } from '$lib/domain/game-data/farming';
import { CITY_IDS, CITY_NAMES } from '$lib/domain/markets/places';
import { buildingKind, type BuildingKind, type FarmSite } from '$lib/domain/islands/farm-sites';
import type { CityBonusRule, FarmGroup } from './plan';

/** The building that grows each group: herds and mounts live in pastures, except the kennel's. */
export const BUILDING_OF: Record<FarmGroup, BuildingKind> = {
	farm: 'farm',
	herbgarden: 'herbGarden',
	product: 'pasture',
	meat: 'pasture',
	pasture: 'pasture',
	kennel: 'kennel'
};
export const BUILDING_KINDS: readonly BuildingKind[] = ['farm', 'herbGarden', 'pasture', 'kennel'];

/** A city id from an island's home: its id or its name in any case; null when it is not a known city. */
export function cityOfHome(home: string | null | undefined): string | null {
	const text = (home ?? '').trim().toLowerCase();
	if (!text) return null;
	const byId = CITY_IDS.find((id) => id.toLowerCase() === text);
	if (byId) return byId;
	const i = CITY_NAMES.findIndex((name) => name.toLowerCase() === text);
	return i >= 0 ? CITY_IDS[i] : null;
}

/** Only what the city boosts gets the bonus; an unknown city boosts nothing. */
export function cityBonusRule(city: string | null): CityBonusRule {
	return (base) => city !== null && bonusCitiesOf(base).includes(city);
}

export interface IslandRow {
	kind: BuildingKind;
	/** Plots the list plans in that kind of building. */
	planned: number;
	buildings: number;
	over: boolean;
}

/** The list's planned plots per building kind against the island's buildings; kinds with neither are left out. */
export function islandPlan(
	site: Pick<FarmSite, 'buildings'>,
	planned: readonly { group: FarmGroup; plots: number }[]
): IslandRow[] {
	const buildings = new Map<BuildingKind, number>();
	for (const b of site.buildings) {
		const kind = buildingKind(b.item);
		if (kind) buildings.set(kind, (buildings.get(kind) ?? 0) + 1);
	}
	const plots = new Map<BuildingKind, number>();
	for (const p of planned)
		plots.set(BUILDING_OF[p.group], (plots.get(BUILDING_OF[p.group]) ?? 0) + Math.max(0, p.plots));
	return BUILDING_KINDS.filter((k) => buildings.has(k) || plots.has(k)).map((kind) => {
		const plan = Math.ceil((plots.get(kind) ?? 0) - 1e-9);
		const have = buildings.get(kind) ?? 0;
		return { kind, planned: plan, buildings: have, over: plan > have };
	});
}

/** Whether some building of the island grows the group. */
export function growsOn(site: Pick<FarmSite, 'buildings'>, group: FarmGroup): boolean {
	return site.buildings.some((b) => buildingKind(b.item) === BUILDING_OF[group]);
}
