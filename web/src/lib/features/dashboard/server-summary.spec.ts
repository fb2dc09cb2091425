import { describe, expect, it } from 'vitest';
import { CloudClient } from '$lib/domain/account/client';
import { RevalidatingRequests } from '$lib/domain/account/revalidating';
import { useAccountApiFake } from '$lib/domain/account/use-account-api-fake';
import type { FinishedLaunch as LaunchRecord } from '$lib/domain/production';
import { applyEffect, createLot } from '$lib/domain/flips/lots';
import { toStored } from '$lib/domain/flips/stored';
import { presetPeriod } from '$lib/domain/live/sessions/periods';
import { readServerSummary, summaryPath } from './server-summary';
import type { SessionRecord } from '$lib/domain/live/sessions/sessions';
import { dashboardSummary } from './summary';

const TZ = 'Europe/Berlin';
// The 90 days before this take in the end of summer time in Berlin (25 October 2026).
const NOW = Date.UTC(2026, 10, 15, 12);
const DAY = 86_400_000;

const launch = (id: string, finishedAt: number, profit: number, characterId = 'main'): LaunchRecord => ({
	id,
	characterId,
	kind: 'crafting',
	name: id,
	createdAt: finishedAt - DAY,
	finishedAt,
	items: [{ id: 'T4_BAG', made: 4, units: 4, profit } as LaunchRecord['items'][number]],
	profit,
	cost: 1000,
	focus: 200
});

const session = (id: string, startedAt: number, silver: number, lootShare?: unknown): SessionRecord => ({
	id,
	startedAt,
	endedAt: startedAt + 3_600_000,
	prices: { T4_HIDE: 120, T5_ORE: 40 },
	lootShare,
	segments: [
		{
			durationS: 3600,
			silver,
			fame: 800,
			player: 'Me',
			loot: [{ looter: 'Me', itemId: 'T4_HIDE', quantity: 5 }],
			harvest: { T5_ORE: 10 }
		}
	]
});

function flipLots() {
	const bought = createLot({
		id: 'lot-a',
		itemId: 'T5_BAG',
		quality: 2,
		quantity: 3,
		buy: { kind: 'buyOrder', unitPrice: 4000, city: 'martlock', at: NOW - 40 * DAY },
		source: 'manual'
	});
	const filled = applyEffect(bought, { type: 'filled' }, NOW - 39 * DAY, 'f');
	const sold = applyEffect(
		filled,
		{
			type: 'sale',
			kind: 'sellOrder',
			unitPrice: 5200,
			quantity: 2,
			city: 'lymhurst',
			premium: false,
			impliesFilled: true
		},
		NOW - 20 * DAY,
		's1'
	);
	const written = applyEffect(sold, { type: 'writeOff', quantity: 1 }, NOW - 3 * DAY, 'w');
	const quick = createLot({
		id: 'lot-b',
		itemId: 'T4_CAPE',
		quality: 1,
		quantity: 1,
		buy: { kind: 'instantBuy', unitPrice: 900, city: 'bridgewatch', at: NOW - 100 * DAY },
		source: 'manual'
	});
	const quickSold = applyEffect(
		quick,
		{
			type: 'sale',
			kind: 'instantSell',
			unitPrice: 1500,
			quantity: 1,
			city: 'bridgewatch',
			premium: false,
			impliesFilled: true
		},
		NOW - 95 * DAY,
		's2'
	);
	return [written, quickSold];
}

const records = {
	launches: [
		launch('l1', NOW - 2 * DAY, 1200.4),
		launch('l2', NOW - 60 * DAY, -300),
		launch('l3', NOW - 5 * DAY, 999, 'alt'),
		launch('l4', NOW - 120 * DAY, 50)
	],
	sessions: [
		session('s1', NOW - DAY, 2000),
		session('s2', NOW - 26 * DAY, 500, { mode: 'none' }),
		session('s3', NOW - 70 * DAY, 100, { mode: 'silver', amount: 5000 }),
		session('s4', NOW - 150 * DAY, 10)
	],
	lots: flipLots()
};

describe('the account fake adds a period up the way the page does', () => {
	const api = useAccountApiFake();
	const client = () =>
		new CloudClient({ origin: api.fake.origin, auth: { mode: 'bearer', token: () => 'good-token' } });

	function seed() {
		const { state } = api.fake;
		for (const l of records.launches) state.rows.set(`/launched-crafts/${l.id}`, { version: 1, data: l });
		for (const lot of records.lots)
			state.rows.set(`/flips/lots/${lot.id}`, { version: 1, data: toStored(lot, [], false) });
		hold(...records.sessions);
	}
	/** Adds Live sessions to those the server holds for the signed-in account. */
	function hold(...sessions: typeof records.sessions) {
		const held = api.fake.state.liveSessions;
		held.set('acc-1', [...(held.get('acc-1') ?? []), ...sessions]);
	}

	it.each(['7d', '90d', 'all'] as const)('for "%s" in a time zone that changes its clocks', async (preset) => {
		seed();
		const period = presetPeriod(preset, NOW, TZ);
		const mine = records.launches.filter((l) => l.characterId === 'main');
		const local = dashboardSummary({
			period,
			sessions: records.sessions,
			lots: records.lots,
			premium: false,
			launches: mine
		});
		const server = await client().get(summaryPath(period, 'main'), readServerSummary);
		expect(server.from).toBe(local.from);
		expect(server.bucket).toBe(local.bucket);
		expect(server.series).toEqual(local.series);
		expect(server.totals).toEqual(local.totals);
		expect(server.previous).toEqual(local.previous);
		expect(server.production).toMatchObject({
			launches: local.production.launches,
			profit: local.production.profit,
			crafts: local.production.crafts,
			cost: local.production.cost
		});
		const live = (s: typeof local) => ({
			sessions: s.live.sessions,
			silver: s.live.silver,
			loot: s.live.loot,
			gains: s.live.gains,
			harvestValue: s.live.harvestValue,
			fame: s.live.fame
		});
		expect(live(server)).toEqual(live(local));
		expect(server.live.bestSessions.map((s) => s.id)).toEqual(local.live.bestSessions.map((s) => s.id));
		expect(server.live.bestLoot.map((l) => [l.itemId, l.value])).toEqual(
			local.live.bestLoot.map((l) => [l.itemId, l.value])
		);
		expect({
			realized: server.flips.realized,
			feesLost: server.flips.feesLost,
			routes: server.flips.routes.map((r) => [r.from, r.to, r.units])
		}).toEqual({
			realized: local.flips.realized,
			feesLost: local.flips.feesLost,
			routes: local.flips.routes.map((r) => [r.from, r.to, r.units])
		});
		// Every kind of record counts in the longer periods, so the comparison above compares something.
		if (preset !== '7d')
			expect([local.totals.production, local.totals.live, local.totals.flips].every((v) => v !== 0)).toBe(true);
	});

	it('asks without from for "all" and with the bucket only when one is set', () => {
		const all = summaryPath(presetPeriod('all', NOW, TZ), null);
		expect(all).not.toContain('from=');
		expect(all).not.toContain('bucket=');
		expect(all).not.toContain('characterId=');
		const week = new URLSearchParams(
			summaryPath({ ...presetPeriod('30d', NOW, TZ), bucket: 'week' }, 'main').split('?')[1]
		);
		expect(Object.fromEntries(week)).toMatchObject({ tz: TZ, bucket: 'week', characterId: 'main', top: '4' });
		expect(Number(week.get('from'))).toBeLessThan(Number(week.get('to')));
	});

	it('offers the kept answer again: an unchanged summary comes back as 304, and only the last 8 are kept', async () => {
		seed();
		const requests = new RevalidatingRequests();
		const c = client();
		const path = summaryPath(presetPeriod('30d', NOW, TZ), 'main');
		const first = await requests.get(c, 'acc-1', path, readServerSummary);
		const again = await requests.get(c, 'acc-1', path, readServerSummary);
		expect(again).toBe(first);
		expect(api.fake.state.requests.at(-1)?.headers?.['if-none-match']).toMatch(/^"[0-9a-f]+"$/);
		// A change on the server gives a new answer in place of the kept one.
		hold(session('s5', NOW - 2 * DAY, 700));
		const changed = await requests.get(c, 'acc-1', path, readServerSummary);
		expect(changed.totals.live).toBeGreaterThan(first.totals.live);
		for (let day = 1; day <= 9; day++)
			await requests.get(c, 'acc-1', summaryPath(presetPeriod('7d', NOW - day * DAY, TZ), 'main'), readServerSummary);
		expect(requests.size).toBe(8);
	});
});

describe('an answer of the server is taken only in the form of a dashboard summary', () => {
	const good = JSON.parse(
		JSON.stringify(
			dashboardSummary({
				period: presetPeriod('90d', NOW, TZ),
				sessions: records.sessions,
				lots: records.lots,
				premium: false,
				launches: records.launches
			})
		)
	);

	it('reads a whole answer back as it was, missing tokens as none and "all" without from', () => {
		expect(readServerSummary(good)).toEqual(good);
		const { tokens: _tokens, ...live } = good.live;
		expect(readServerSummary({ ...good, live })?.live.tokens).toEqual([]);
		expect(readServerSummary({ ...good, from: undefined, previous: null })?.from).toBe(good.series[0].bucket.start);
		expect(good.series.length).toBe(90);
		expect(good.live.bestSessions.length).toBeGreaterThan(0);
		expect(good.production.bestItems.length).toBeGreaterThan(0);
		expect(good.flips.routes.length).toBeGreaterThan(0);
	});

	// Each change breaks one part of a good answer; the answer is plain JSON, so any member may be changed.
	// eslint-disable-next-line @typescript-eslint/no-explicit-any
	type Change = (a: any) => void;
	const refused: [string, Change][] = [
		['a fractional to', (a) => (a.to += 0.5)],
		['a from given as text', (a) => (a.from = String(a.from))],
		['an unknown bucket', (a) => (a.bucket = 'year')],
		['a series that is no list', (a) => (a.series = {})],
		['a series bucket without its start', (a) => delete a.series[3].bucket.start],
		['a series bucket with a date of another form', (a) => (a.series[0].bucket.date = '15/11/2026')],
		['a series figure as text', (a) => (a.series[5].flips = '12')],
		['a series figure that is not finite', (a) => (a.series[1].total = null)],
		['totals without live', (a) => delete a.totals.live],
		['previous without from', (a) => delete a.previous.from],
		['previous as a number', (a) => (a.previous = 0)],
		['production without cost', (a) => delete a.production.cost],
		['profit per focus as text', (a) => (a.production.profitPerFocus = '2.5')],
		['a best item without kind', (a) => delete a.production.bestItems[0].kind],
		['a best item whose crafts are text', (a) => (a.production.bestItems[0].crafts = '4')],
		['pending as a number', (a) => (a.production.pending = 3)],
		['pending without spend', (a) => delete a.production.pending.spend],
		['live gains missing', (a) => delete a.live.gains],
		['a token without a count', (a) => (a.live.tokens = [{ itemId: 'T4_TOKEN' }])],
		['tokens that are no list', (a) => (a.live.tokens = 'none')],
		['a best session whose id is a number', (a) => (a.live.bestSessions[0].id = 7)],
		['a best session without its end', (a) => delete a.live.bestSessions[0].endedAt],
		['a best session with fame credits as text', (a) => (a.live.bestSessions[0].fameCredits = '0')],
		['a best session whose activities are no texts', (a) => (a.live.bestSessions[0].activities = [1])],
		['best loot of an unknown origin', (a) => (a.live.bestLoot[0].origin = 'chest')],
		['best loot without its session', (a) => delete a.live.bestLoot[0].sessionId],
		['best loot without the session start', (a) => delete a.live.bestLoot[0].startedAt],
		['flips without fees lost', (a) => delete a.flips.feesLost],
		['flip routes that are no list', (a) => (a.flips.routes = null)],
		['a route without its sale city', (a) => delete a.flips.routes[0].to],
		['a best flip without its item', (a) => (a.flips.bestItems = [{ profit: 5 }])]
	];

	it.each(refused)('refuses %s', (_name, change) => {
		const answer = structuredClone(good);
		change(answer);
		expect(readServerSummary(answer)).toBeNull();
	});

	it.each([
		['nothing', null],
		['a text', 'a summary'],
		['a list', [good]]
	])('refuses %s in place of the summary', (_name, answer) => expect(readServerSummary(answer)).toBeNull());
});
