import { describe, expect, it } from 'vitest';
import { readLootShare } from '$lib/domain/live/sessions/loot-share';
import { offeredTakes, shareOfDraft, takesSince } from './loot-share-draft';

const take = (at: number, item: string, quantity: number, containerKind: 'guild' | 'bank' | 'unknown' = 'guild') => ({
	at,
	from: 'Guild hall',
	containerKind,
	item,
	quality: 1,
	quantity
});
const prices: Record<string, number> = { T6_BAG: 1200.4, T4_HIDE: 0 };
const price = (item: string) => prices[item] ?? 0;

describe('the loot share dialog draft', () => {
	const session = {
		startedAt: 1000,
		chestTakes: [take(500, 'T6_BAG', 1), take(1500, 'T6_BAG', 2.6), take(2000, 'T4_HIDE', 3, 'bank')]
	};

	it('offers the takes since the share start, valued at the rounded quantity times the unit price', () => {
		expect(offeredTakes(session, price).map((t) => [t.at, t.value])).toEqual([
			[1500, 3 * 1200],
			[2000, 0]
		]);
		const chest = { ...session, lootShare: { mode: 'chest', since: 0, takes: [] } };
		expect(takesSince(chest)).toBe(0);
		expect(offeredTakes(chest, price)).toHaveLength(3);
	});

	it.each([
		['silver, rounded', { mode: 'silver', amount: 2500.6 }, { mode: 'silver', amount: 2501 }],
		['silver, never below 0', { mode: 'silver', amount: -40 }, { mode: 'silver', amount: 0 }],
		['none', { mode: 'none', amount: 99 }, { mode: 'none' }],
		['own', { mode: 'own', amount: 99 }, { mode: 'own' }]
	] as const)('gives a share the store accepts: %s', (_, draft, share) => {
		const made = shareOfDraft({ ...draft, checked: [] }, [], 1000);
		expect(made).toEqual(share);
		expect(readLootShare(made)).toEqual(share);
	});

	it('refuses silver that could not be read rather than saving 0', () => {
		expect(shareOfDraft({ mode: 'silver', amount: Number.NaN, checked: [] }, [], 1000)).toBeNull();
	});

	it('keeps only the checked takes, in the exact form of a chest share', () => {
		const offered = offeredTakes(session, price);
		const made = shareOfDraft({ mode: 'chest', amount: 0, checked: [true, false] }, offered, takesSince(session));
		expect(made).toEqual({
			mode: 'chest',
			since: 1000,
			takes: [{ item: 'T6_BAG', quality: 1, quantity: 3, value: 3600 }]
		});
		expect(readLootShare(made)).toEqual(made);
	});
});
