import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { dailyBonusTable, setDailyBonusTable, type DailyBonusTable } from '$lib/domain/game-data/daily-bonus';
import { activeActivities, activeBonuses, bonusPctOf, nextChange } from './daily-bonus';

let original: DailyBonusTable;
beforeAll(() => {
	original = dailyBonusTable() as DailyBonusTable;
	setDailyBonusTable({
		festivities: [
			{ name: 'FEST_SWORD', category: 'sword', pct: 10 },
			{ name: 'FEST_SWORD_GRAND', category: 'sword', pct: 20 },
			{ name: 'FEST_ORE', category: 'ore', pct: 10 },
			{ name: 'FEST_BOW', category: 'bow', pct: 20 }
		],
		icons: {},
		activities: [{ name: 'FAME_WEEK', buffs: [{ kind: 'fame', pct: 10 }] }],
		itemCategories: { MAIN_SWORD: 'sword', METALBAR: 'ore', ARMOR: 'plate_armor' }
	});
});
afterAll(() => setDailyBonusTable(original));

const list = (...events: [string, number, number][]) => ({
	events: events.map(([name, start, end]) => ({ name, start, end })),
	confirmedAt: null,
	expiresAt: null
});

describe('the daily production bonus', () => {
	const now = 1000;
	const running = list(
		['FEST_SWORD', 0, 5000],
		['FEST_SWORD_GRAND', 500, 3000],
		['FEST_ORE', 0, 2000],
		['FEST_BOW', 0, now],
		['UNKNOWN', 0, 5000],
		['FAME_WEEK', 900, 4000]
	);

	it('keeps the highest percentage of a category, drops ended and unknown festivities, sorts by percentage then name', () => {
		// The bow festivity ends exactly now: no longer active.
		expect(activeBonuses(running, now)).toEqual([
			{ category: 'sword', pct: 20, end: 3000 },
			{ category: 'ore', pct: 10, end: 2000 }
		]);
		expect(activeActivities(running, now)).toEqual([
			{ name: 'FAME_WEEK', end: 4000, buffs: [{ kind: 'fame', pct: 10 }] }
		]);
	});

	it.each([
		['T4_MAIN_SWORD@3', 20],
		['T6_METALBAR', 10],
		['T5_ARMOR_LEVEL2', 0],
		['T4_UNKNOWN', 0]
	])('%s gets %i %%', (itemId, pct) => {
		expect(bonusPctOf(activeBonuses(running, now), itemId)).toBe(pct);
	});

	it('wakes at the next start or end, or the expiry when sooner', () => {
		expect(nextChange(running, now)).toBe(2000);
		expect(nextChange({ ...running, expiresAt: 1500 }, now)).toBe(1500);
		expect(nextChange(list(['FEST_ORE', 0, 500]), now)).toBeNull();
	});
});
