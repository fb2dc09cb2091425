import { afterEach, describe, expect, it, vi } from 'vitest';
import {
	battleDetail,
	canLoadMore,
	combineBattles,
	compositions,
	mergeBattles,
	parseBattle,
	shownBattles,
	type Battle
} from './battles';
import { GameInfoClient, type GameInfoPorts } from './game-info';
import { kdText, kdTone, killEvent } from './kills';
import { KillboardLookup } from './lookup.svelte';

const player = (name: string, guild: string, extra: Record<string, unknown> = {}) => ({
	Name: ` ${name} `,
	GuildName: guild,
	AllianceName: 'ALL',
	AverageItemPower: 1234.6,
	...extra
});
const kill = (over: Record<string, unknown> = {}) => ({
	EventId: 1,
	TimeStamp: '2026-05-01T10:00:00Z',
	TotalVictimKillFame: 5000,
	Killer: player('Ka', 'G1', {
		Equipment: { MainHand: { Type: 'T8_2H_BOW@2', Quality: 3 }, Head: null, Mount: { Type: 'T8_MOUNT_MAMMOTH_BATTLE' } }
	}),
	Victim: player('Vi', 'G2', { Inventory: [{ Type: 'T5_RUNE', Count: 3 }, null, { Type: 'T4_BAG' }] }),
	Participants: [
		{ Name: 'Pa', GuildName: 'G1', DamageDone: 10.4 },
		{ Name: 'Ka', GuildName: 'G1', DamageDone: 90 }
	],
	GroupMembers: [
		{ Name: 'Ka', GuildName: 'G1' },
		{ Name: 'Gm', GuildName: 'G1' }
	],
	numberOfParticipants: 2,
	groupMemberCount: 2,
	...over
});

describe('kill events', () => {
	it('reads the players, gear, participants and loot', () => {
		const e = killEvent(kill());
		expect(e.killer).toMatchObject({
			name: 'Ka',
			guild: 'G1',
			ip: 1235,
			items: [
				{ slot: 'MainHand', uniqueName: 'T8_2H_BOW@2', enchant: 2, quality: 3 },
				{ slot: 'Mount', quality: 1 }
			]
		});
		expect(e.participants).toEqual([
			{ name: 'Ka', damage: 90 },
			{ name: 'Pa', damage: 10 },
			{ name: 'Gm', damage: null }
		]);
		expect(e.loot).toEqual([
			{ uniqueName: 'T5_RUNE', enchant: 0, quality: 1, count: 3 },
			{ uniqueName: 'T4_BAG', enchant: 0, quality: 1, count: 1 }
		]);
		expect(e.ts).toBe(Date.parse('2026-05-01T10:00:00Z'));
		expect(killEvent({ TimeStamp: 'soon' }).ts).toBe(0);
	});

	it.each([
		[1, 'solo'],
		[15, 'gank'],
		[16, 'zvz']
	])('%i attackers make a %s kill', (n, kind) => {
		expect(
			killEvent(kill({ Participants: [], GroupMembers: [], numberOfParticipants: n, groupMemberCount: 0 })).kind
		).toBe(kind);
	});

	it.each([
		[3, 0, '∞', 'success'],
		[0, 0, '—', 'danger'],
		[6, 5, '1.20', 'success'],
		[17, 20, '0.85', 'accent'],
		[1, 2, '0.50', 'danger']
	])('K/D of %i kills and %i deaths reads %s', (k, d, text, tone) => {
		expect([kdText(k, d), kdTone(k, d)]).toEqual([text, tone]);
	});
});

describe('game-info client', () => {
	afterEach(() => vi.useRealTimers());
	const make = (desktop: boolean, answer: (url: string) => unknown = () => []) => {
		const urls: string[] = [];
		const ports: GameInfoPorts = {
			desktop,
			fetchJson: async (url) => {
				urls.push(url);
				const a = answer(url);
				if (a instanceof Error) throw a;
				return a;
			},
			hosts: { Europe: 'gi.eu.example', Americas: 'https://gi.am.example/', Asia: '' },
			sites: { Europe: 'https://kb.eu.example', Americas: '', Asia: '' }
		};
		return { client: new GameInfoClient(ports, () => 42), urls };
	};

	it('reaches the host in the desktop app and the proxy on the web, ids encoded per segment', async () => {
		const desktop = make(true);
		await desktop.client.player('Americas', 'a/b?c');
		expect(desktop.urls).toEqual(['https://gi.am.example/api/gameinfo/players/a%2Fb%3Fc']);
		const web = make(false);
		await web.client.guild('Asia', 'x y');
		expect(web.urls).toEqual(['/__gi/asia/api/gameinfo/guilds/x%20y']);
		await expect(web.client.player('Europe', '..')).rejects.toThrow(/Not a path segment/);
		expect(desktop.client.killboardLink('Europe', 'player', 'a#b')).toBe(
			'https://kb.eu.example/killboard/player/a%23b'
		);
	});

	it('skips a search under two characters and cuts results to 12', async () => {
		const many = { players: Array.from({ length: 20 }, (_, i) => ({ Id: `p${i}`, Name: `P${i}` })) };
		const { client, urls } = make(true, () => many);
		expect(await client.search('Europe', ' a ', 'players')).toEqual([]);
		expect(urls).toEqual([]);
		expect(await client.search('Europe', 'ab&c', 'players')).toHaveLength(12);
		expect(urls).toEqual(['https://gi.eu.example/api/gameinfo/search?q=ab%26c']);
	});

	it('mixes kills and deaths newest first, a failing list counting as empty', async () => {
		const { client } = make(true, (url) =>
			url.endsWith('/kills')
				? [kill({ TimeStamp: '2026-05-01T10:00:00Z' }), kill({ TimeStamp: '2026-05-03T10:00:00Z' })]
				: new Error('API 500')
		);
		const feed = await client.feed('Europe', 'p1');
		expect(feed.map((e) => [e.t.slice(8, 10), e.mark])).toEqual([
			['03', 'kill'],
			['01', 'kill']
		]);
	});

	it('pages battle events until a short page, at most five', async () => {
		const full = Array.from({ length: 51 }, () => kill());
		const short = make(true, (url) => (url.includes('offset=102') ? [kill()] : full));
		expect(await short.client.battleEvents('Europe', 'b1')).toHaveLength(103);
		expect(short.urls[1]).toBe('https://gi.eu.example/api/gameinfo/events/battle/b1?offset=51&limit=51');
		const endless = make(true, () => full);
		expect(await endless.client.battleEvents('Europe', 'b1')).toHaveLength(255);
		const failing = make(true, (url) => (url.includes('offset=51') ? new Error('API 502') : full));
		expect(await failing.client.battleEvents('Europe', 'b1')).toHaveLength(51);
	});

	it('asks battles with its query, and a fresh one with the time', async () => {
		const { client, urls } = make(true);
		await client.battles('Europe', {
			range: 'month',
			sort: 'recent',
			offset: 50,
			limit: 50,
			guildId: 'g 1',
			fresh: true
		});
		expect(urls[0]).toBe(
			'https://gi.eu.example/api/gameinfo/battles?range=month&offset=50&limit=50&sort=recent&guildId=g+1&_=42'
		);
	});

	it('fails an answer outside 2xx and aborts after 15 s', async () => {
		vi.useFakeTimers();
		const ports: GameInfoPorts = {
			desktop: true,
			fetchJson: (_url, signal) =>
				new Promise((_, reject) => signal.addEventListener('abort', () => reject(new Error('aborted')))),
			hosts: { Europe: 'gi.eu.example', Americas: '', Asia: '' },
			sites: { Europe: '', Americas: '', Asia: '' }
		};
		const pending = new GameInfoClient(ports).player('Europe', 'p');
		const caught = pending.catch((e: Error) => e.message);
		await vi.advanceTimersByTimeAsync(15_000);
		expect(await caught).toBe('aborted');
	});
});

describe('battles', () => {
	const raw = (id: string, players: number, extra: Record<string, unknown> = {}) => ({
		id,
		startTime: '2026-05-01T10:00:00Z',
		endTime: '2026-05-01T10:00:20Z',
		totalKills: 4,
		totalFame: 1000,
		players: Object.fromEntries(
			Array.from({ length: players }, (_, i) => [
				`p${i}`,
				{ name: `P${i}`, guildName: i % 2 ? 'G1' : 'G2', kills: i, averageItemPower: i ? 1000 + i : 0 }
			])
		),
		guilds: { g1: { name: 'G1', killFame: 10 }, g2: { name: 'G2', killFame: 20 } },
		...extra
	});

	it('reads a battle: at least a minute, deaths falling back to kills, roster by kills', () => {
		const b = parseBattle(raw('1', 4));
		expect(b).toMatchObject({ id: '1', durationMin: 1, players: 4, kills: 4, deaths: 4 });
		expect(b.roster.map((p) => p.name)).toEqual(['P3', 'P2', 'P1', 'P0']);
		expect(b.guilds.map((g) => [g.name, g.players, g.avgIp])).toEqual([
			['G2', 2, 1002],
			['G1', 2, 1002]
		]);
		expect(parseBattle({ id: 2 }).durationMin).toBe(0);
	});

	it('hides small battles and merges new pages by id', () => {
		const a = parseBattle(raw('a', 8));
		const b = parseBattle(raw('b', 12, { totalFame: 5000 }));
		expect(shownBattles([a, b], 10).map((x) => x.id)).toEqual(['b']);
		expect(mergeBattles([a], [{ ...a, fame: 999999 }, b], 'totalfame').map((x) => [x.id, x.fame])).toEqual([
			['b', 5000],
			['a', 1000]
		]);
		expect([canLoadMore(50, 9950), canLoadMore(50, 10000), canLoadMore(49, 100)]).toEqual([true, false, false]);
	});

	it('folds kill events into players, sides and compositions', () => {
		const battle: Battle = { ...parseBattle(raw('1', 0)), roster: [] };
		const events = [
			killEvent(kill()),
			killEvent(kill({ Victim: player('Vi', 'G2'), Killer: player('Ka', 'G1', { AverageItemPower: 1400 }) }))
		];
		const detail = battleDetail(battle, events);
		const ka = detail.players.find((p) => p.name === 'Ka');
		expect(ka).toMatchObject({ kills: 2, fame: 10000, ip: 1400, weapon: 'T8_2H_BOW@2' });
		expect(detail.players.find((p) => p.name === 'Vi')?.deaths).toBe(2);
		expect(detail.guilds[0]).toMatchObject({ name: 'G1', kills: 2, fame: 10000 });
		// Ka rides a battle mount, so the composition counts the mount rather than the bow.
		expect(compositions(detail.players).find((c) => c.guild === 'G1')?.members).toEqual([
			{ family: 'MOUNT_MAMMOTH_BATTLE', item: 'T8_MOUNT_MAMMOTH_BATTLE', role: 'battlemount', count: 1 }
		]);
		expect(compositions(detail.players, 'healer').every((c) => c.members.length === 0)).toBe(true);
	});

	it('gives a roster player seen in the events the alliance of the roster, so the alliance table counts them', () => {
		const battle: Battle = {
			...parseBattle(raw('1', 0)),
			roster: [{ name: 'Ka', guild: 'G1', alliance: 'AL', weapon: '', mount: '', kills: 3, deaths: 0, fame: 7, ip: 0 }]
		};
		const detail = battleDetail(battle, [killEvent(kill({ Killer: player('Ka', 'G1', { AllianceName: '' }) }))]);
		expect(detail.players.find((p) => p.name === 'Ka')).toMatchObject({ alliance: 'AL', kills: 3 });
		expect(detail.alliances.find((a) => a.name === 'AL')).toMatchObject({ players: 1, kills: 3 });
	});

	it('combines battles from the earliest, with summed figures and tables of all events', () => {
		const a = parseBattle(raw('a', 0, { startTime: '2026-05-01T12:00:00Z', endTime: '2026-05-01T12:10:00Z' }));
		const b = parseBattle(raw('b', 0, { startTime: '2026-05-01T11:00:00Z', endTime: '2026-05-01T11:05:00Z' }));
		const { battle, detail } = combineBattles([a, b], (id) =>
			id === 'a' ? [killEvent(kill())] : [killEvent(kill({ Killer: player('Zed', 'G3') }))]
		);
		expect(battle).toMatchObject({
			id: 'combined-b-a',
			t: '2026-05-01T11:00:00Z',
			durationMin: 15,
			kills: 8,
			fame: 2000
		});
		expect(detail.players.map((p) => p.name).sort()).toEqual(['Gm', 'Ka', 'Pa', 'Vi', 'Zed']);
	});
});

describe('killboard look-up', () => {
	const deferred = <T>() => {
		let resolve!: (v: T) => void;
		const promise = new Promise<T>((r) => (resolve = r));
		return { promise, resolve };
	};

	it('drops the answer of a search when the region changed meanwhile', async () => {
		const answer = deferred<{ id: string; name: string; guild: string; alliance: string; killFame: number }[]>();
		const lookup = new KillboardLookup({
			search: () => answer.promise,
			load: async () => 'x',
			defaultRegion: () => 'Europe'
		});
		const search = lookup.search('Aria');
		lookup.setRegion('Asia');
		answer.resolve([{ id: '1', name: 'Aria', guild: '', alliance: '', killFame: 0 }]);
		await search;
		expect(lookup.results).toEqual([]);
		expect(lookup.region).toBe('Asia');
	});

	it('does not search one character, and opens the exact name of the results', async () => {
		const searched: string[] = [];
		const lookup = new KillboardLookup({
			search: async (_r, text) => {
				searched.push(text);
				return [
					{ id: '1', name: 'Ariana', guild: '', alliance: '', killFame: 0 },
					{ id: '2', name: 'ARIA', guild: '', alliance: '', killFame: 0 }
				];
			},
			load: async (_r, id) => `player ${id}`,
			defaultRegion: () => 'Americas'
		});
		lookup.setQuery('a');
		expect(await lookup.search()).toEqual([]);
		expect(searched).toEqual([]);
		expect(await lookup.open('aria')).toBe(true);
		expect([lookup.shown, lookup.source, lookup.loadedRegion, lookup.query]).toEqual([
			'player 2',
			'live',
			'Americas',
			''
		]);
	});

	it('reports a failed search and a failed load apart', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const lookup = new KillboardLookup<string>({
			search: () => Promise.reject(new Error('API 503')),
			load: () => Promise.reject(new Error('API 404')),
			defaultRegion: () => 'Europe'
		});
		await lookup.search('Aria');
		expect(lookup.error).toBe('search');
		await lookup.load('1');
		expect([lookup.error, lookup.source]).toEqual(['load', 'empty']);
	});
});

describe('lifetime statistics', () => {
	it('makes bars as shares of the largest, and adds fishing to gathering', async () => {
		const { lifetimeStats } = await import('./profile');
		const stats = lifetimeStats({
			LifetimeStatistics: {
				PvE: { Total: 900, Royal: 600, Outlands: 200, Mists: 100 },
				Gathering: { All: { Total: 70 }, Ore: { Total: 40 }, Wood: { Total: 30 } },
				Crafting: { Total: 12 },
				FishingFame: 10,
				FarmingFame: 5
			}
		});
		expect(stats.pve.map((b) => b.percent)).toEqual([100, 33, 0, 0, 0, 17]);
		expect(stats.gathering.map((b) => [b.id, b.percent])).toEqual([
			['Ore', 100],
			['Wood', 75],
			['Fiber', 0],
			['Hide', 0],
			['Rock', 0],
			['Fishing', 25]
		]);
		expect([stats.pveTotal, stats.gatheringTotal, stats.crafting, stats.farming]).toEqual([900, 80, 12, 5]);
		expect(lifetimeStats(null).pve.every((b) => b.percent === 0)).toBe(true);
	});
});
