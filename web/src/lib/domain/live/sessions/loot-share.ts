/**
 * How much of a session's group loot was the user's: all of it (own), none, silver received instead, or
 * the takes from a chest. Only these exact forms are read; anything else counts as own.
 */
import { isPlainObject } from '$lib/platform/schemas';

export type LootShare =
	| { mode: 'own' }
	| { mode: 'none' }
	| { mode: 'silver'; amount: number }
	| { mode: 'chest'; since: number; takes: ChestTake[] };

export interface ChestTake {
	item: string;
	quality: number;
	quantity: number;
	value: number;
}

export const MAX_TAKES = 500;
const MAX_AMOUNT = Number.MAX_SAFE_INTEGER;

const hasExactly = (v: Record<string, unknown>, keys: readonly string[]) =>
	Object.keys(v).length === keys.length && keys.every((k) => k in v);
const intIn = (v: unknown, min: number, max: number): v is number =>
	Number.isInteger(v) && (v as number) >= min && (v as number) <= max;

function readTake(v: unknown): ChestTake | null {
	if (!isPlainObject(v) || !hasExactly(v, ['item', 'quality', 'quantity', 'value'])) return null;
	if (typeof v.item !== 'string' || v.item.length < 1 || v.item.length > 200) return null;
	if (!intIn(v.quality, 1, 5) || !intIn(v.quantity, 1, 2147483647) || !intIn(v.value, 0, MAX_AMOUNT)) return null;
	return { item: v.item, quality: v.quality, quantity: v.quantity, value: v.value };
}

/** The share in one of its exact forms, or null. A bare mode name is read as that mode (own and none only). */
export function readLootShare(raw: unknown): LootShare | null {
	if (raw === 'own' || raw === 'none') return { mode: raw };
	if (!isPlainObject(raw)) return null;
	switch (raw.mode) {
		case 'own':
		case 'none':
			return hasExactly(raw, ['mode']) ? { mode: raw.mode } : null;
		case 'silver':
			return hasExactly(raw, ['mode', 'amount']) && intIn(raw.amount, 0, MAX_AMOUNT)
				? { mode: 'silver', amount: raw.amount }
				: null;
		case 'chest': {
			if (
				!hasExactly(raw, ['mode', 'since', 'takes']) ||
				!intIn(raw.since, 0, MAX_AMOUNT) ||
				!Array.isArray(raw.takes) ||
				raw.takes.length > MAX_TAKES
			)
				return null;
			const takes = raw.takes.map(readTake);
			return takes.every((t): t is ChestTake => t !== null) ? { mode: 'chest', since: raw.since, takes } : null;
		}
		default:
			return null;
	}
}

/** A share as a session keeps it: `own` is kept as no share at all. */
export type StoredShare = Exclude<LootShare, { mode: 'own' }>;

export const LOOT_SHARE_ERROR = 'A loot share is own, none, silver or chest';

/** The share to keep (undefined for own); throws for anything that is not one of the forms. */
export function checkedLootShare(raw: unknown): StoredShare | undefined {
	const share = readLootShare(raw);
	if (!share) throw new Error(LOOT_SHARE_ERROR);
	return share.mode === 'own' ? undefined : share;
}

/** The share a stored record keeps, or undefined when it keeps none or one that is not a form. */
export function storedShare(raw: unknown): StoredShare | undefined {
	const share = readLootShare(raw);
	return share && share.mode !== 'own' ? share : undefined;
}

/** A take from a chest seen during a session, offered for the chest share. */
export interface CapturedTake {
	at: number;
	from: string | null;
	containerKind: 'guild' | 'bank' | 'unknown';
	item: string;
	quality: number;
	quantity: number;
}

const CONTAINERS = new Set(['guild', 'bank', 'unknown']);

/** The chest takes of a stored session; entries that are not takes are left out. */
export function readCapturedTakes(raw: unknown): CapturedTake[] {
	if (!Array.isArray(raw)) return [];
	return raw.flatMap((v): CapturedTake[] => {
		if (
			!isPlainObject(v) ||
			!Number.isFinite(v.at) ||
			typeof v.item !== 'string' ||
			v.item.length < 1 ||
			v.item.length > 200
		)
			return [];
		if (!intIn(v.quality, 1, 5) || !Number.isFinite(v.quantity) || (v.quantity as number) <= 0) return [];
		const from = typeof v.from === 'string' && v.from.length >= 1 && v.from.length <= 200 ? v.from : null;
		const containerKind = CONTAINERS.has(v.containerKind as string)
			? (v.containerKind as CapturedTake['containerKind'])
			: 'unknown';
		return [
			{ at: v.at as number, from, containerKind, item: v.item, quality: v.quality, quantity: v.quantity as number }
		];
	});
}

/** The share a session counts with: a share that is not one of the forms counts as own. */
export const effectiveShare = (raw: unknown): LootShare => readLootShare(raw) ?? { mode: 'own' };

/** The personal loot value of a session whose group loot is worth `groupLoot`. */
export function personalLoot(share: LootShare, groupLoot: number): number {
	if (share.mode === 'none') return 0;
	if (share.mode === 'silver') return share.amount;
	if (share.mode === 'chest') return share.takes.reduce((s, t) => s + t.value, 0);
	return groupLoot;
}
