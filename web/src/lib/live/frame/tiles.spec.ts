import { describe, expect, it } from 'vitest';
import { sessionStatistics } from '../sessions/stats';
import { normaliseSummary } from '../sessions/summary';
import { figureTiles, zoneLabel } from './tiles';

const stats = (fields: Record<string, unknown>, reset = false) => {
	const totals = normaliseSummary({ startedAt: 1, ...fields });
	return sessionStatistics('s', totals, reset ? { sessionId: 's', totals: normaliseSummary({ startedAt: 1 }) } : null);
};
const say = (key: string) => key.replace('live.frame.', '');

describe('figure tiles', () => {
	it('shows gains with their rates, a dash for an unknown zone and "Since reset" after a reset', () => {
		const tiles = figureTiles(['zone', 'duration', 'silver', 'fame'], stats({ durationS: 30, silver: 1500, fame: 20 }, true), null, say);
		expect(tiles.map((tile) => [tile.label, tile.value, tile.rate?.value])).toEqual([
			['live.frame.zone', '—', undefined],
			['live.frame.sinceReset', '30s', undefined],
			['live.frame.silver', '+1,500', undefined],
			['live.frame.fame', '+20', undefined]
		]);
		const hour = figureTiles(['duration', 'silver'], stats({ durationS: 1800, silver: 1500 }), 'Thetford', say);
		expect(hour[0].label).toBe('live.frame.session');
		expect(hour[1].rate).toEqual({ key: 'live.frame.perHour', value: '3,000' });
	});

	it('leads reputation with the largest gain, names the others, and leaves it out when nothing was gained', () => {
		const [tile] = figureTiles(['reputation'], stats({ durationS: 3600, might: 40, standing: 90, smugglersStanding: 90 }), null, say);
		expect(tile).toMatchObject({ value: '+90 standing', rate: { value: '90' }, note: { key: 'live.frame.otherFigures' } });
		expect(tile.note?.params.names).toMatch(/might.*smugglersStanding/);
		expect(figureTiles(['reputation'], stats({ durationS: 3600 }), null, say)).toEqual([]);
	});
});

describe('zone label', () => {
	it.each([
		[{ zone: '0004', zoneName: 'Thetford' }, { text: 'Thetford' }],
		[{ zone: '0004' }, { text: '0004' }],
		[{ zone: '@ISLAND@abc' }, { key: 'live.frame.playerIsland' }],
		[{ zone: '@RANDOM_ARENA_1', zoneName: '' }, { key: 'live.frame.arena' }],
		[{}, null]
	])('%o reads %o', (session, label) => {
		expect(zoneLabel({ session })).toEqual(label);
	});
});
