import { describe, expect, it } from 'vitest';
import { dailyBonusButton, dailyBonusLabel } from './daily-bonus-button';

const NOW = Date.UTC(2026, 0, 10, 12);
const H = 3_600_000;
const event = (name: string, start: number, end: number) => ({ name, start: NOW + start * H, end: NOW + end * H });
const texts = {
	title: 'Daily bonus',
	category: (id: string) => id[0].toUpperCase() + id.slice(1),
	pct: (pct: number) => `+${pct}%`,
	eventCount: (count: number) => `${count} event${count === 1 ? '' : 's'} running`
};

describe('the daily bonus button', () => {
	it.each([
		[
			'Bag +10 % and +20 % running and an axe event ended: the bonus, and no event counted',
			[event('FESTIVAL_BAG', -1, 2), event('FESTIVAL_BAG_GRAND', -1, 1), event('FESTIVAL_AXE', -3, -1)],
			[['bag', 20]],
			'Daily bonus: Bag +20%'
		],
		[
			'an activity event beside the bonus counts as the one event',
			[event('FESTIVAL_BAG', -1, 2), event('ACTIVITY_FAME_WEEKEND', -1, 5)],
			[['bag', 10]],
			'Daily bonus: Bag +10%, 1 event running'
		],
		['nothing running: the title alone', [event('FESTIVAL_AXE', 1, 2)], [], 'Daily bonus']
	])('%s', (_name, events, bonuses, label) => {
		const button = dailyBonusButton({ events, confirmedAt: NOW, expiresAt: null }, NOW);
		expect(button.bonuses.map((b) => [b.category, b.pct])).toEqual(bonuses);
		expect(dailyBonusLabel(button, texts)).toBe(label);
	});
});
