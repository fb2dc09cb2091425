/**
 * Crafts the game reported as finished during a live capture, counted into the launched batches: the
 * snapshot's craft list checked, the crafts not seen before picked out, and each craft's items handed to
 * the batches that still need them, oldest batch first.
 */
import * as v from 'valibot';
import { finiteNumber, listOfValid, orNull } from '$lib/platform/schemas';
import { num } from './numbers';
import { rowTarget } from './launches';

const ITEM_ID = /^[A-Z0-9_@]{1,120}$/;
const positiveCount = v.pipe(v.number(), v.safeInteger(), v.minValue(1));

const heardItemSchema = v.object({
	itemId: v.pipe(v.string(), v.regex(ITEM_ID)),
	quantity: positiveCount,
	/** 1 to 5; null when the game did not say. */
	quality: orNull(v.pipe(v.number(), v.integer(), v.minValue(1), v.maxValue(5)))
});
export type HeardItem = v.InferOutput<typeof heardItemSchema>;

/** One craft of the snapshot: a bad `seq` or `at` drops it, a bad item is left out. */
const heardCraftSchema = v.object({
	seq: v.pipe(v.number(), v.safeInteger()),
	at: finiteNumber,
	items: v.fallback(listOfValid(heardItemSchema), () => []),
	/** Items the game named that could not be read. */
	unresolved: v.fallback(positiveCount, 0)
});
export type HeardCraft = v.InferOutput<typeof heardCraftSchema>;

const heardCraftsSchema = v.pipe(
	v.fallback(listOfValid(heardCraftSchema), () => []),
	v.transform((crafts) => crafts.sort((a, b) => a.seq - b.seq))
);

export type CraftOutcome = 'counted' | 'noMatch' | 'unread' | 'otherCharacter';

/** The snapshot's craft list: entries with a bad `seq` or `at` dropped, bad items dropped, sorted by `seq`. */
export const readCrafts = (value: unknown): HeardCraft[] => v.parse(heardCraftsSchema, value);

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
