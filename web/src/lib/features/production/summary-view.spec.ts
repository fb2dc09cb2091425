import { describe, expect, it } from 'vitest';
import type { FinishedLaunch } from '$lib/domain/production';
import { axisSteps, cumulative, labelledBars, profitSeries } from './summary-view';
import { launchItemId } from '$lib/domain/production';

const DAY = 86_400_000;
const FROM = Date.UTC(2026, 2, 2); // a Monday
const finished = (id: string, kind: FinishedLaunch['kind'], at: number, profit: number, made = 1): FinishedLaunch => ({
	id,
	characterId: 'c1',
	kind,
	name: id,
	createdAt: 0,
	finishedAt: at,
	items: [{ id: 'A', made, profit: made ? profit : 0, cost: 10, focus: 5, units: made }],
	profit,
	cost: 10,
	focus: 5
});

describe('the production chart', () => {
	it('sums realised profit per day and kind, gains apart from losses, and leaves out what is outside or of another kind', () => {
		const list = [
			finished('a', 'crafting', FROM + 1000, 500),
			finished('b', 'refining', FROM + 2000, -200),
			finished('c', 'crafting', FROM + DAY + 5, 300),
			finished('d', 'crafting', FROM + 2 * DAY + 5, 975_093, 0), // nothing made: realises 0
			finished('e', 'crafting', FROM - 1, 999),
			finished('f', 'farming', FROM + 3 * DAY, 999),
			{ id: 'broken' }
		];
		const s = profitSeries(list, { from: FROM, to: FROM + 3 * DAY, tz: 'UTC' });
		expect(s.bucket).toBe('day');
		expect(s.bars.map((b) => [b.bucket.date, b.launches, b.profit, b.gain, b.loss])).toEqual([
			['2026-03-02', 2, 300, 500, -200],
			['2026-03-03', 1, 300, 300, 0],
			['2026-03-04', 1, 0, 0, 0]
		]);
		expect(s.bars[0].byKind).toEqual({ crafting: 500, refining: -200, farming: 0 });
		expect(
			profitSeries(list, { from: FROM, to: FROM + 3 * DAY, tz: 'UTC', kind: 'refining' }).bars.map((b) => b.profit)
		).toEqual([-200, 0, 0]);
		const weeks = profitSeries(list, { from: FROM, to: FROM + 14 * DAY, tz: 'UTC', bucket: 'week' });
		expect(weeks.bars.map((b) => b.profit)).toEqual([1599, 0]);
		expect(cumulative(s.bars)).toEqual([300, 600, 600]);
	});

	it.each([
		[0, 975_093, [0, 250_000, 500_000, 750_000, 1_000_000]],
		[-200, 500, [-200, 0, 200, 400, 600]],
		[-1000, -10, [-1000, -750, -500, -250, 0]],
		[0, 0, [0, 1, 2, 3, 4]],
		[0, 7, [0, 2, 4, 6, 8]]
	])('puts four rounded steps over %d to %d', (low, high, steps) => {
		const axis = axisSteps(low, high);
		expect(axis).toEqual(steps);
		expect(axis[0]).toBeLessThanOrEqual(Math.min(0, low));
		expect(axis[4]).toBeGreaterThanOrEqual(Math.max(0, high));
	});

	it.each([
		[5, [0, 1, 2, 3, 4]],
		[8, [0, 1, 2, 3, 4, 5, 6, 7]],
		[9, [0, 2, 4, 6, 8]],
		[30, [1, 5, 9, 13, 17, 21, 25, 29]]
	])('labels at most eight of %d bars, counted from the newest', (count, shown) => {
		expect([...labelledBars(count)].sort((a, b) => a - b)).toEqual(shown);
	});

	it.each([
		['crafting', 'MAIN_SWORD|T4|E0', 'T4_MAIN_SWORD'],
		['crafting', 'BAG|T5|E2', 'T5_BAG@2'],
		['refining', 'T6_METALBAR_LEVEL1', 'T6_METALBAR_LEVEL1'],
		['farming', 'farm:T4_FARM_TURNIP_SEED', 'T4_FARM_TURNIP_SEED']
	] as const)('names the %s row %s after the item %s', (kind, row, item) => expect(launchItemId(kind, row)).toBe(item));
});
