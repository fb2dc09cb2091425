import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FarmSiteStore, WRITE_DELAY_MS, type FarmSitePorts } from './farm-site-store.svelte';
import {
	filterSites,
	groupStatus,
	levelPlots,
	mergeSite,
	plotState,
	plotsByBuilding,
	siteLabels,
	siteReadyAt,
	sitesSummary,
	type FarmSite,
	type Plot
} from './farm-sites';

const H = 3600_000;
// A seed grows in 4 h; a calf in 10 h and eats one point of food per 60 s.
const growthOf = (item: string) =>
	item === 'T4_SEED'
		? { growSeconds: 4 * 3600 }
		: item === 'T4_CALF'
			? { growSeconds: 10 * 3600, secondsPerNutrition: 60 }
			: null;
const site = (plots: unknown[], extra: Record<string, unknown> = {}) => ({
	key: 'S1',
	zone: 'Z',
	zoneName: 'Isle',
	land: '',
	characters: ['Aria'],
	seenAt: 10,
	plots,
	buildings: [],
	island: null,
	level: null,
	harvested: [],
	...extra
});
const plot = (key: string, extra: Record<string, unknown> = {}) => ({
	key,
	item: 'T4_SEED',
	position: [1, 1],
	plantedAt: 0,
	seenAt: 0,
	...extra
});

describe('merging capture reports', () => {
	it('computes ready, fed and focused times of a new site', () => {
		const merged = mergeSite(
			null,
			site([
				plot('a', { boostedAt: 5 }),
				plot('b', { item: 'T4_CALF', position: [5, 5], food: { nutrition: 300, at: 0, rate: 2 } })
			]),
			growthOf
		)!;
		expect(merged.plots.map((p) => [p.key, p.readyAt, p.fedUntil, p.focusedAt, p.feedings])).toEqual([
			['a', 4 * H, null, 5, 0],
			['b', 10 * H, 300 * 60_000 * 2, null, 1]
		]);
	});

	it('drops a harvested plot and one replaced on its spot by a later planting, even with a new key', () => {
		const first = mergeSite(null, site([plot('a'), plot('b', { position: [2, 2] })]), growthOf)!;
		const second = mergeSite(
			first,
			site([plot('c', { plantedAt: 100, seenAt: 100 })], { harvested: [{ key: 'b', at: 50 }], seenAt: 100 }),
			growthOf
		)!;
		expect(second.plots.map((p) => p.key)).toEqual(['c']);
		expect(second.seenAt).toBe(100);
	});

	it('keeps a known plot over an older report of it, and counts feedings ten minutes apart once', () => {
		const fed = (at: number) => plot('calf', { item: 'T4_CALF', seenAt: at, food: { nutrition: 100, at, rate: 1 } });
		let s = mergeSite(null, site([fed(0)]), growthOf)!;
		s = mergeSite(s, site([fed(5 * 60_000)]), growthOf)!;
		expect(s.plots[0].feedings).toBe(1);
		s = mergeSite(s, site([fed(30 * 60_000)]), growthOf)!;
		expect(s.plots[0].feedings).toBe(2);
		s = mergeSite(s, site([fed(1)]), growthOf)!;
		expect(s.plots[0].seenAt).toBe(30 * 60_000);
	});
});

describe('plot and site states', () => {
	const animal = (fedUntil: number | null, readyAt: number | null = 10 * H): Plot => ({
		key: 'k',
		item: 'T4_CALF',
		position: null,
		plantedAt: 0,
		readyAt,
		seenAt: 0,
		fedUntil,
		focusedAt: null,
		feedings: 1
	});

	it.each([
		['without a ready time', animal(null, null), 5 * H, 'unknown'],
		['starving later', animal(9 * H), 8 * H, 'growing'],
		['starved', animal(9 * H), 9 * H + 1, 'hungry'],
		['fed past its growth and still growing', animal(20 * H), 5 * H, 'growing'],
		['grown', animal(20 * H), 11 * H, 'ready']
	])('an animal %s is %s', (_name, p, now, state) => {
		expect(plotState(p, now)).toBe(state);
	});

	it('gives a site that will starve a ready time of 0, else its latest ready time', () => {
		const s = (plots: Plot[]) => ({ plots }) as FarmSite;
		expect(siteReadyAt(s([animal(9 * H), { ...animal(null), readyAt: 4 * H }]))).toBe(0);
		expect(siteReadyAt(s([animal(null, 4 * H), animal(null, 6 * H)]))).toBe(6 * H);
		expect(siteReadyAt(s([]))).toBeNull();
		expect(groupStatus([animal(9 * H), animal(null, 4 * H)], 2 * H)).toMatchObject({
			state: 'growing',
			nextReadyAt: 4 * H,
			feedBy: 9 * H,
			planted: 2
		});
	});

	it('puts plots to the nearest farm building within 9, the rest loose', () => {
		const s = mergeSite(
			null,
			site([plot('near', { position: [8, 0] }), plot('far', { position: [30, 0] })], {
				buildings: [
					{ key: 'f', item: 'T3_FARMHOUSE', position: [0, 0] },
					{ key: 'g', item: 'T3_HERBGARDEN', position: [10, 5] },
					{ key: 'x', item: 'T3_CHEST', position: [8, 0] }
				],
				level: 2
			}),
			growthOf
		)!;
		const { byBuilding, loose } = plotsByBuilding(s);
		expect(byBuilding.get('g')?.map((p) => p.key)).toEqual(['near']);
		expect(loose.map((p) => p.key)).toEqual(['far']);
		expect(levelPlots(s)).toEqual({ used: 2, limit: 3, tooMany: false });
	});

	it('filters sites by character, city and building kind, and sums the shown ones', () => {
		const at = (x: number) => [x, 0];
		const isle = mergeSite(
			null,
			site(
				[
					plot('s', { position: at(1) }),
					plot('c1', { item: 'T4_CALF', position: at(51), food: { nutrition: 600, at: 0, rate: 1 } }),
					plot('c2', { item: 'T4_CALF', position: at(52), food: { nutrition: 60, at: 0, rate: 1 } })
				],
				{
					buildings: [
						{ key: 'f', item: 'T4_FARMHOUSE', position: at(0) },
						{ key: 'p', item: 'T4_PASTURE', position: at(50) },
						{ key: 'x', item: 'ConstructionSite_T4', position: at(90) }
					],
					island: { home: '1002', homeName: 'Thornhold', owner: 'Aria' }
				}
			),
			growthOf
		)!;
		const field = mergeSite(
			null,
			site([plot('t')], {
				key: 'S2',
				characters: ['Bram'],
				buildings: [{ key: 'g', item: 'T4_HERBGARDEN', position: [0, 0] }]
			}),
			growthOf
		)!;
		const ids = (filter: Partial<Parameters<typeof filterSites>[1]>) =>
			filterSites([isle, field], { character: null, city: null, kind: null, ...filter }).map((s) => s.key);
		expect.soft(ids({ character: 'Bram' })).toEqual(['S2']);
		expect.soft(ids({ city: 'Thornhold' })).toEqual(['S1']);
		expect.soft(ids({ kind: 'pasture' })).toEqual(['S1']);
		expect.soft(ids({ kind: 'kennel' })).toEqual([]);
		// At 2 h the first calf has food for 8 h more, the second ran out at 1 h; the construction site has no plots.
		const summary = sitesSummary(
			[isle, field],
			2 * H,
			(item) => item === 'T4_CALF',
			(s) => (s.key === 'S1' ? 7000 : null)
		);
		expect(summary).toEqual({
			islands: 2,
			planted: 4,
			fill: (4 / 27) * 100,
			ready: 0,
			hungry: 1,
			animals: 2,
			fed: 1,
			perWeek: 7000,
			priced: 1,
			unpriced: 1
		});
	});

	it('labels alike sites by owner when that tells them apart, else by number', () => {
		const isl = (key: string, owner: string) =>
			({ key, island: { home: 'C1', homeName: 'Lymhurst', owner }, zoneName: '' }) as FarmSite;
		const labels = siteLabels([
			isl('a', 'Aria'),
			isl('b', 'Bram'),
			{ key: 'c', island: null, zoneName: '' } as FarmSite
		]);
		expect([labels.get('a'), labels.get('b'), labels.get('c')]).toEqual([
			{ key: 'islands.island', city: 'Lymhurst', suffix: ' · Aria' },
			{ key: 'islands.island', city: 'Lymhurst', suffix: ' · Bram' },
			{ key: 'islands.unknownZone', suffix: '' }
		]);
		const same = siteLabels([isl('a', 'Aria'), isl('b', 'Aria')]);
		expect([same.get('a')?.suffix, same.get('b')?.suffix]).toEqual([' #1', ' #2']);
	});
});

describe('farm-site store', () => {
	let now: number;
	let writes: [string[], string[]][];
	let notified: string[];
	let links: [string, string][];
	beforeEach(() => {
		vi.useFakeTimers();
		now = 0;
		writes = [];
		notified = [];
		links = [];
	});
	afterEach(() => vi.useRealTimers());

	const make = (stored: unknown[] = []) => {
		const ports: FarmSitePorts = {
			load: async () => stored,
			write: async (changed, removed) => void writes.push([changed.map((s) => s.key), removed]),
			growthOf,
			now: () => now,
			setTimer: (run, ms) => setTimeout(run, ms),
			clearTimer: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
			uuid: () => 'u1',
			notify: (s, n) => void notified.push(`${s.key}:${n}`),
			notificationsOn: () => true,
			moveLink: (from, to) => void links.push([from, to])
		};
		return new FarmSiteStore(ports);
	};

	it('writes only the changed sites, 5 s after the last change', async () => {
		const store = make([site([], { key: 'old' })]);
		await store.load();
		store.connect([site([plot('a')])]);
		await vi.advanceTimersByTimeAsync(WRITE_DELAY_MS - 1);
		store.connect([site([plot('a'), plot('b', { position: [3, 3] })])]);
		await vi.advanceTimersByTimeAsync(WRITE_DELAY_MS - 1);
		expect(writes).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(writes).toEqual([[['S1'], []]]);
		store.connect([site([plot('a'), plot('b', { position: [3, 3] })])]);
		await vi.advanceTimersByTimeAsync(WRITE_DELAY_MS);
		expect(writes).toHaveLength(1);
	});

	it('ignores reports older than a forgotten site, and a captured island takes a manual one of its city', async () => {
		const store = make();
		await store.load();
		const manual = store.addManual({
			home: 'C1',
			homeName: 'Lymhurst',
			level: 3,
			buildings: { farm: 2, herbGarden: 0, pasture: 1, kennel: 0 }
		});
		expect(manual.buildings.map((b) => [b.item, b.position])).toEqual([
			['T1_FARMHOUSE', [0, 0]],
			['T1_FARMHOUSE', [100, 0]],
			['T1_PASTURE', [200, 0]]
		]);
		now = 1000;
		store.connect([site([], { key: 'isl', island: { home: 'C1', homeName: 'Lymhurst', owner: 'Aria' } })]);
		expect(store.sites.map((s) => s.key)).toEqual(['isl']);
		expect(links).toEqual([['manual:u1', 'isl']]);
		store.forget('isl');
		store.connect([site([plot('z')], { key: 'isl', seenAt: 500 })]);
		expect(store.sites).toEqual([]);
		store.connect([site([plot('z')], { key: 'isl', seenAt: 2000 })]);
		expect(store.sites.map((s) => s.key)).toEqual(['isl']);
	});

	it("takes the account's sites when they change elsewhere, keeping a change not yet written and a site just forgotten", async () => {
		const store = make([site([], { key: 'a' }), site([], { key: 'b' })]);
		await store.load();
		now = 1000;
		store.forget('b');
		store.connect([site([plot('p')], { key: 'c' })]);
		store.adoptStored([
			site([], { key: 'a', zoneName: 'Elsewhere' }),
			site([], { key: 'b', seenAt: 500 }),
			site([], { key: 'd' })
		]);
		expect(store.sites.map((s) => [s.key, s.zoneName]).sort()).toEqual([
			['a', 'Elsewhere'],
			['c', expect.any(String)],
			['d', expect.any(String)]
		]);
		await vi.advanceTimersByTimeAsync(WRITE_DELAY_MS);
		// Only the site of this device is written; the adopted ones count as written already.
		expect(writes).toEqual([[['c'], ['b']]]);
	});

	it('notifies a site once when it becomes ready, never while a plot starves', async () => {
		const store = make();
		await store.load();
		store.connect([
			site([plot('a'), plot('b', { position: [4, 4] })], { key: 'seeds' }),
			site([plot('c', { item: 'T4_CALF', food: { nutrition: 540, at: 0, rate: 1 } })], { key: 'calves' })
		]);
		now = 4 * H;
		await vi.advanceTimersByTimeAsync(4 * H);
		expect(notified).toEqual(['seeds:2']);
		now = 12 * H;
		await vi.advanceTimersByTimeAsync(8 * H);
		store.checkReady();
		expect(notified).toEqual(['seeds:2']);
	});
});
