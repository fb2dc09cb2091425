import { describe, expect, it } from 'vitest';
import { sessionStatistics } from '$lib/domain/live/sessions/stats';
import { normaliseSummary } from '$lib/domain/live/sessions/summary';
import { figureTiles, tokenCounts, zoneLabel, type TileInput } from './tiles';

const stats = (fields: Record<string, unknown>, reset = false) => {
	const totals = normaliseSummary({ startedAt: 1, ...fields });
	return sessionStatistics('s', totals, reset ? { sessionId: 's', totals: normaliseSummary({ startedAt: 1 }) } : null);
};
const input = (fields: Record<string, unknown>, extra: Partial<TileInput> = {}): TileInput => ({
	stats: stats(fields),
	zone: null,
	translate: (key) => key.replace('live.frame.', ''),
	itemName: (id) => id.toLowerCase(),
	...extra
});

describe('figure tiles', () => {
	it('shows gains with their rates, a dash for an unknown zone and "Since reset" after a reset', () => {
		const tiles = figureTiles(
			['zone', 'duration', 'silver', 'fame'],
			input({}, { stats: stats({ durationS: 30, silver: 1500, fame: 20 }, true) })
		);
		expect(tiles.map((tile) => [tile.label, tile.value, tile.rate?.value])).toEqual([
			['live.frame.zone', '—', undefined],
			['live.frame.sinceReset', '30s', undefined],
			['live.frame.silver', '+1,500', undefined],
			['live.frame.fame', '+20', undefined]
		]);
		const hour = figureTiles(['duration', 'silver'], input({ durationS: 1800, silver: 1500 }, { zone: 'Thetford' }));
		expect(hour[0].label).toBe('live.frame.session');
		expect(hour[1].rate).toEqual({ key: 'live.frame.perHour', value: '3,000' });
	});

	it('leads reputation with the largest gain, names the others, and leaves it out when nothing was gained', () => {
		const [tile] = figureTiles(
			['reputation'],
			input({ durationS: 3600, might: 40, standing: 90, smugglersStanding: 90 })
		);
		expect(tile).toMatchObject({
			value: '+90 standing',
			rate: { value: '90' },
			note: { key: 'live.frame.otherFigures' }
		});
		expect(tile.note?.params.names).toMatch(/might.*smugglersStanding/);
		expect(figureTiles(['reputation'], input({ durationS: 3600 }))).toEqual([]);
	});

	it('leads the token tile with favor or the most picked-up token', () => {
		const tokens = new Map([['QUESTITEM_TOKEN_MISTS', 12]]);
		const [tile] = figureTiles(['token'], input({ durationS: 3600, favor: 5 }, { tokens }));
		expect(tile).toMatchObject({
			value: '+12 questitem_token_mists',
			rate: { value: '12' },
			note: { params: { names: 'favor' } }
		});
		expect(figureTiles(['token'], input({ durationS: 3600 }, { tokens: new Map() }))).toEqual([]);
	});

	it('puts the total value last, marks it partial while journals are unpriced, and a dash at zero', () => {
		const values = { lootValue: 1000, harvestValue: 500, journalsValue: null };
		const tiles = figureTiles(
			['totalValue', 'zone', 'kd'],
			input(
				{ durationS: 3600, silver: 500 },
				{
					values,
					pageStats: [{ id: 'kd', label: 'K / D', value: '3 / 1' }]
				}
			)
		);
		expect(tiles.map((t) => t.id)).toEqual(['zone', 'kd', 'totalValue']);
		expect(tiles[1]).toMatchObject({ label: 'K / D', worded: true, value: '3 / 1' });
		expect(tiles[2]).toMatchObject({
			value: '~2,000',
			rate: { value: '2,000' },
			note: { key: 'live.frame.journalsUnpriced' }
		});
		const none = figureTiles(
			['totalValue'],
			input({ durationS: 3600 }, { values: { lootValue: 0, harvestValue: 0, journalsValue: 0 } })
		);
		expect(none[0]).toMatchObject({ value: '—', rate: undefined, note: undefined });
	});
});

describe('token counts', () => {
	it('counts only the player’s own token pickups, names compared ignoring case', () => {
		const counts = tokenCounts({
			session: { player: 'Aria' },
			lootLog: [
				{ looter: ' aria', itemId: 'questitem_token_mists', quantity: 2 },
				{ looter: 'ARIA', itemId: 'QUESTITEM_TOKEN_MISTS', quantity: 3 },
				{ looter: 'Bram', itemId: 'QUESTITEM_TOKEN_MISTS', quantity: 9 },
				{ looter: 'Aria', itemId: 'T4_BAG', quantity: 1 }
			]
		});
		expect([...counts]).toEqual([['QUESTITEM_TOKEN_MISTS', 5]]);
	});
});

describe('zone label', () => {
	it.each([
		[{ zone: '0004', zoneName: 'Thetford' }, { text: 'Thetford' }],
		[{ zone: '0004' }, { text: '0004' }],
		[{ zone: '@ISLAND@abc' }, { key: 'live.frame.playerIsland' }],
		[{ zone: '@RANDOM_ARENA_1', zoneName: '' }, { key: 'live.frame.arena' }],
		[{ zone: '@HELLGATE@2' }, { key: 'live.dungeons.kinds.hellgate' }],
		[{}, null]
	])('%o reads %o', (session, label) => {
		expect(zoneLabel({ session })).toEqual(label);
	});
});
