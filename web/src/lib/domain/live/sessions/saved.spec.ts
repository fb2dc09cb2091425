import { describe, expect, it } from 'vitest';
import { readFinishedSegment, readSavedSession, type SavedSession } from './saved';

const segment = { startedAt: 1000, endedAt: 2000 };
const session = (fields: Record<string, unknown>) => ({
	startedAt: 1000,
	endedAt: 2000,
	segments: [segment],
	...fields
});
const BASE_KEYS = ['id', 'startedAt', 'endedAt', 'segments'];

describe('a stored session record read back', () => {
	it.each([
		['not an object', 'record'],
		['a list', [session({})]],
		['no end', { startedAt: 1, segments: [segment] }],
		['an end that is not a number', session({ endedAt: '2000' })],
		['a start that is not finite', session({ startedAt: Infinity })]
	])('is refused for %s', (_, raw) => {
		expect(readSavedSession(raw)).toBe('A live session summary needs a start and an end');
	});

	it.each([
		['no segments', session({ segments: undefined })],
		['segments that are not a list', session({ segments: { 0: segment } })],
		['only bad segments', session({ segments: [null, { startedAt: 1 }, [1, 2]] })]
	])('is refused with %s', (_, raw) => {
		expect(readSavedSession(raw)).toBe('A live session summary needs a segment');
	});

	it.each([
		{ what: 'an id that is not text', fields: { id: 5 }, read: {} },
		{ what: 'removed pages that are not a list', fields: { removedPages: 'pvp' }, read: {} },
		{
			what: 'removed pages with some not text',
			fields: { removedPages: [1, 'pvp', null] },
			read: { removedPages: ['pvp'] }
		},
		{ what: 'a refusal that is not true', fields: { refused: 'yes' }, read: {} },
		{ what: 'a refusal', fields: { refused: true }, read: { refused: true } },
		{ what: 'an empty account', fields: { sentTo: '' }, read: {} },
		{ what: 'an account', fields: { sentTo: 'acc1' }, read: { sentTo: 'acc1' } },
		{ what: 'prices that are a list', fields: { prices: [5] }, read: {} },
		{
			what: 'prices, those not above 0 or not numbers dropped',
			fields: { prices: { A: 5, B: 0, C: '3', D: NaN, E: -1 } },
			read: { prices: { A: 5 } }
		},
		{ what: 'pricing and its time of the wrong type', fields: { pricing: 3, pricedAt: '9' }, read: {} },
		{
			what: 'pricing and its time',
			fields: { pricing: 'market', pricedAt: 9 },
			read: { pricing: 'market', pricedAt: 9 }
		},
		{
			what: 'dungeons and runs, rows that are not objects dropped',
			fields: { dungeons: [{ a: 1 }, null, [1], 'x'], runs: 'none' },
			read: { dungeons: [{ a: 1 }] }
		},
		{
			what: 'purge times, those not finite dropped',
			fields: { detailPurgedAt: Infinity, detailPurgeAt: 7 },
			read: { detailPurgeAt: 7 }
		}
	])('keeps $what, leaving out what is wrong', ({ fields, read }) => {
		const record = readSavedSession(session(fields)) as SavedSession;
		expect(Object.keys(record)).toEqual([...BASE_KEYS, ...Object.keys(read)]);
		expect(record).toMatchObject({ startedAt: 1000, endedAt: 2000, ...read });
		expect(record.id).toBe('s1000');
	});

	it('never ends before it starts and keeps the good segments in order', () => {
		const record = readSavedSession(
			session({ endedAt: 500, segments: [{ startedAt: 1, endedAt: 2 }, null, { startedAt: 3, endedAt: 1 }] })
		) as SavedSession;
		expect(record.endedAt).toBe(1000);
		expect(record.segments.map((s) => [s.startedAt, s.endedAt])).toEqual([
			[1, 2],
			[3, 3]
		]);
	});
});

describe('a stored finished segment read back', () => {
	it.each([
		{ what: 'a pause', fields: { pausedS: 4 }, pausedS: 4 },
		{ what: 'a negative pause', fields: { pausedS: -4 }, pausedS: 0 },
		{ what: 'a pause that is not a number', fields: { pausedS: '4' }, pausedS: 0 }
	])('reads $what', ({ fields, pausedS }) => {
		expect(readFinishedSegment({ ...segment, ...fields })?.pausedS).toBe(pausedS);
	});

	it('keeps the split rows of a valid tier, at most 50, marked as from zones only when it is so', () => {
		const rows = [{ tier: 4, fame: 1 }, { tier: 9 }, { tier: 'mixed' }, { tier: null }, {}, { tier: 2.5 }, null, [4]];
		const read = readFinishedSegment({ ...segment, byTier: rows, byTierFromZones: true });
		expect(read?.byTier).toEqual([{ tier: 4, fame: 1 }, { tier: 'mixed' }, { tier: null }]);
		expect(read?.byTierFromZones).toBe(true);
		const many = readFinishedSegment({ ...segment, byTier: Array.from({ length: 60 }, () => ({ tier: 1 })) });
		expect(many?.byTier).toHaveLength(50);
		expect(many && 'byTierFromZones' in many).toBe(false);
		const none = readFinishedSegment({ ...segment, byTier: 'x', byTierFromZones: true });
		expect(none && ['byTier' in none, 'byTierFromZones' in none]).toEqual([false, false]);
	});

	it('takes the PvP totals a server sent where the detail has no PvP fights, wrong counts as 0', () => {
		const read = readFinishedSegment({ ...segment, pvp: { fights: 3, kills: 'x' } });
		expect(read?.pvp).toMatchObject({ fights: 3, kills: 0 });
		const listed = readFinishedSegment({ ...segment, pvp: { fights: 3 }, detail: { pvpFights: [] } });
		expect(listed?.pvp).toMatchObject({ fights: 0 });
	});
});
