/**
 * Crafts the game reported as finished during a live capture, counted into the launched batches: the
 * snapshot's craft list checked, the crafts not seen before picked out, and each craft's items handed to
 * the batches that still need them, oldest batch first.
 */
import { num } from './numbers';
import { rowTarget } from './launches';

export interface HeardItem {
	itemId: string;
	quantity: number;
	quality: number | null;
}

export interface HeardCraft {
	seq: number;
	at: number;
	items: HeardItem[];
	unresolved: number;
}

export type CraftOutcome = 'counted' | 'noMatch' | 'unread' | 'otherCharacter';

const ITEM_ID = /^[A-Z0-9_@]{1,120}$/;

/** The snapshot's craft list: entries with a bad `seq` or `at` dropped, bad items dropped, sorted by `seq`. */
export function readCrafts(value: unknown): HeardCraft[] {
	if (!Array.isArray(value)) return [];
	const out: HeardCraft[] = [];
	for (const raw of value) {
		if (!raw || typeof raw !== 'object') continue;
		const c = raw as Record<string, unknown>;
		if (!Number.isSafeInteger(c.seq) || typeof c.at !== 'number' || !Number.isFinite(c.at)) continue;
		const items: HeardItem[] = [];
		for (const item of Array.isArray(c.items) ? c.items : []) {
			const i = (item ?? {}) as Record<string, unknown>;
			if (
				typeof i.itemId !== 'string' ||
				!ITEM_ID.test(i.itemId) ||
				!Number.isSafeInteger(i.quantity) ||
				(i.quantity as number) <= 0
			)
				continue;
			const quality =
				Number.isInteger(i.quality) && (i.quality as number) >= 1 && (i.quality as number) <= 5
					? (i.quality as number)
					: null;
			items.push({ itemId: i.itemId, quantity: i.quantity as number, quality });
		}
		out.push({
			seq: c.seq as number,
			at: c.at,
			items,
			unresolved: Number.isSafeInteger(c.unresolved) && (c.unresolved as number) > 0 ? (c.unresolved as number) : 0
		});
	}
	return out.sort((a, b) => a.seq - b.seq);
}

/**
 * The crafts to count from a list, and the highest `seq` to remember. The first list only sets the mark
 * (crafts from before listening are not counted); a list whose `seq` went backwards counts whole.
 */
export function craftsAfter(list: readonly HeardCraft[], seen: number | null): { crafts: HeardCraft[]; seen: number } {
	// A first list without crafts still marks the start: every later craft counts.
	const highest = list.length ? list[list.length - 1].seq : (seen ?? Number.NEGATIVE_INFINITY);
	if (seen === null) return { crafts: [], seen: highest };
	const crafts = highest < seen ? [...list] : list.filter((c) => c.seq > seen);
	return { crafts, seen: highest };
}

/** "T4_MAIN_SWORD@2" -> base "MAIN_SWORD", tier 4, enchantment 2; null for an id without a tier. */
export function parseItemId(itemId: string): { base: string; tier: number; enchant: number } | null {
	const match = /^T(\d+)_(.+?)(?:@(\d+))?$/.exec(itemId);
	return match ? { tier: Number(match[1]), base: match[2], enchant: match[3] ? Number(match[3]) : 0 } : null;
}

export interface ListeningBatch {
	id: string;
	rows: readonly { id: string; qty: number }[];
	made: Readonly<Record<string, number>>;
}

/**
 * Hands a craft's items to the batches (oldest first): crafts = floor(quantity / items per craft); a batch's
 * row takes at most its target less what it has made. Returns the new made counts to write.
 */
export function countCraft(
	craft: HeardCraft,
	batches: readonly ListeningBatch[],
	keyOf: (itemId: string) => { key: string; perCraft: number } | null
): { writes: { launchId: string; key: string; made: number }[]; outcome: CraftOutcome } {
	if (craft.items.length === 0) return { writes: [], outcome: craft.unresolved > 0 ? 'unread' : 'noMatch' };
	const writes: { launchId: string; key: string; made: number }[] = [];
	const made = new Map(batches.map((b) => [b.id, { ...b.made }]));
	for (const item of craft.items) {
		const row = keyOf(item.itemId);
		if (!row) continue;
		let crafts = Math.floor(item.quantity / Math.max(1, row.perCraft));
		for (const batch of batches) {
			if (crafts <= 0) break;
			const line = batch.rows.find((r) => r.id === row.key);
			if (!line) continue;
			const counts = made.get(batch.id)!;
			const have = num(counts[row.key]);
			const take = Math.min(crafts, Math.max(0, rowTarget(line) - have));
			if (take <= 0) continue;
			counts[row.key] = have + take;
			crafts -= take;
			writes.push({ launchId: batch.id, key: row.key, made: have + take });
		}
	}
	return { writes, outcome: writes.length ? 'counted' : 'noMatch' };
}
