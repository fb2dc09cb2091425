import { describe, expect, it } from 'vitest';
import { badgeCount, parseFestivities, runningEvents } from './festivities';

const ticks = (ms: number) => ms * 10000 + 621355968000000000;
const T = Date.UTC(2026, 6, 1, 12);

describe('festivities of the market-data service', () => {
	it('reads ticks since year 1 and skips bad names and times', () => {
		const list = parseFestivities({
			Events: [
				{ UniqueName: 'FISHING_WEEK', StartTime: ticks(T - 1000), EndTime: ticks(T + 5000) },
				{ UniqueName: 'bad name', StartTime: ticks(T), EndTime: ticks(T + 1) },
				{ name: 'ENDS_BEFORE_START', start: T, end: T - 1 },
				{ name: 'ENDS_NOW', start: T - 10, end: T }
			],
			ConfirmedAt: '2026-07-01T10:00:00Z'
		});
		expect(list.events.map((e) => e.name)).toEqual(['FISHING_WEEK', 'ENDS_NOW']);
		expect(list.events[0]).toEqual({ name: 'FISHING_WEEK', start: T - 1000, end: T + 5000 });
		expect(list.expiresAt).toBe(T);
		expect(runningEvents(list, T).map((e) => e.name)).toEqual(['FISHING_WEEK']);
	});

	it('caps the badge at 99+', () => {
		expect([badgeCount(120), badgeCount(99)]).toEqual(['99+', '99']);
	});
});
