/**
 * The player's own deaths: which of them count, the pickups each took away, and what the lost gear was
 * worth. Live pages take the lost pickups out of the player's loot so nothing counts that was dropped.
 */
import { asRecord, listOf, type Pickup, type Snapshot } from './snapshot';
import { normaliseName } from './viewer';

export interface OwnDeath {
	at: number;
	outcome: string;
	equipment: string[];
	carriedSince: number | null;
	lostLoot: Pickup[] | null;
}

const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export function ownDeaths(snapshot: Snapshot | null): OwnDeath[] {
	return listOf<unknown>(snapshot?.myDeaths)
		.map(asRecord)
		.flatMap((d) => {
			const at = num(d?.at);
			if (!d || at === null) return [];
			return [
				{
					at,
					outcome: typeof d.outcome === 'string' ? d.outcome : '',
					equipment: listOf<unknown>(d.equipment)
						.filter((id): id is string => typeof id === 'string' && id !== '')
						.slice(0, 10),
					carriedSince: num(d.carriedSince),
					lostLoot: Array.isArray(d.lostLoot) ? (d.lostLoot as Pickup[]) : null
				}
			];
		});
}

/** A death counts when the player lost gear or inventory, at or after the period start. */
export const countedDeaths = (snapshot: Snapshot | null, since: number) =>
	ownDeaths(snapshot).filter((d) => (d.outcome === 'full' || d.outcome === 'inventory') && d.at >= since);

/** A non-silver item pickup of the player (`player` as `normaliseName` gives it). */
export const isOwnItemPickup = (row: Pickup, player: string) =>
	row.silver !== true &&
	typeof row.itemId === 'string' &&
	row.itemId !== '' &&
	normaliseName(row.looter) === player &&
	player !== '';

/**
 * The pickups a death took away: its own list when it has one, else the player's item pickups of the loot
 * log (`ownRows`) made after the goods were carried from and at or before the death.
 */
export function lostPickups(death: OwnDeath, ownRows: readonly Pickup[]): Pickup[] {
	if (death.lostLoot) return death.lostLoot;
	const after = death.carriedSince ?? -Infinity;
	return ownRows.filter((row) => typeof row.at === 'number' && row.at > after && row.at <= death.at);
}

/** The player's non-silver item pickups with the ones lost at counted deaths taken out. */
export function ownPickups(snapshot: Snapshot | null, player: string): Pickup[] {
	const me = normaliseName(player);
	const rows = listOf<Pickup>(snapshot?.lootLog).filter((row) => isOwnItemPickup(row, me));
	const lostRows = new Set<Pickup>();
	const lostSeqs = new Set<number>();
	for (const death of countedDeaths(snapshot, 0)) {
		const lost = lostPickups(death, rows);
		// A death's own list names its pickups by sequence; the log's rows are matched as they are.
		if (death.lostLoot) {
			for (const row of lost) if (typeof row?.seq === 'number') lostSeqs.add(row.seq);
		} else for (const row of lost) lostRows.add(row);
	}
	return rows.filter((row) => !lostRows.has(row) && !(typeof row.seq === 'number' && lostSeqs.has(row.seq)));
}

export type GearSource = 'estimate' | 'partial' | 'manual';

export interface EquipmentValue {
	value: number;
	priced: number;
	pieces: number;
	source: GearSource | null;
}

/** What a set of gear is worth at the given prices; with nothing priced, the manual value stands in. */
export function equipmentValue(
	items: readonly string[],
	price: (itemId: string) => number | null,
	manualGear: number
): EquipmentValue {
	let value = 0;
	let priced = 0;
	for (const id of items) {
		const p = price(id);
		if (typeof p === 'number' && Number.isFinite(p) && p > 0) {
			value += p;
			priced += 1;
		}
	}
	if (priced > 0)
		return { value, priced, pieces: items.length, source: priced === items.length ? 'estimate' : 'partial' };
	if (manualGear > 0) return { value: manualGear, priced: 0, pieces: items.length, source: 'manual' };
	return { value: 0, priced: 0, pieces: items.length, source: null };
}
