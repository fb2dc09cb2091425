/**
 * Battles of the game-info API: the list rows, the detail folded from a battle's kill events (players,
 * guild and alliance tables, top players, compositions) and several battles combined into one.
 */
import { list, num, record, str, type KillEvent, type KillPlayer } from './kills';

export interface BattlePlayer {
	name: string;
	guild: string;
	alliance: string;
	weapon: string;
	mount: string;
	kills: number;
	deaths: number;
	fame: number;
	ip: number;
}
export interface BattleSide {
	name: string;
	tag?: string;
	alliance?: string;
	players: number;
	kills: number;
	deaths: number;
	fame: number;
	avgIp: number;
}
export interface Battle {
	id: string;
	t: string;
	durationMin: number;
	players: number;
	kills: number;
	deaths: number;
	fame: number;
	guilds: BattleSide[];
	alliances: BattleSide[];
	topPlayers: BattlePlayer[];
	roster: BattlePlayer[];
	avgIp?: number;
}

/** The values of an answer field given as an id-keyed object or as a list. */
const valuesOf = (value: unknown): Record<string, unknown>[] =>
	(Array.isArray(value) ? value : Object.values(record(value))).map(record);

function averageIp(players: readonly { ip: number }[]): number {
	const known = players.filter((p) => p.ip > 0);
	return known.length ? known.reduce((s, p) => s + p.ip, 0) / known.length : 0;
}

export function parseBattle(raw: unknown): Battle {
	const v = record(raw);
	const start = Date.parse(str(v.startTime));
	const end = Date.parse(str(v.endTime));
	const roster: BattlePlayer[] = valuesOf(v.players)
		.map((p) => ({
			name: str(p.name),
			guild: str(p.guildName),
			alliance: str(p.allianceName),
			weapon: str(p.weapon) || str(p.mainHand),
			mount: '',
			kills: num(p.kills),
			deaths: num(p.deaths),
			fame: num(p.killFame),
			ip: Math.round(num(p.averageItemPower))
		}))
		.sort((a, b) => b.kills - a.kills);
	const side = (s: Record<string, unknown>, withTag: boolean): BattleSide => {
		const name = str(s.name);
		const members = roster.filter((p) => (withTag ? p.alliance : p.guild) === name);
		return {
			name,
			...(withTag ? { tag: str(s.tag) } : { alliance: str(s.alliance) }),
			players: members.length,
			kills: num(s.kills),
			deaths: num(s.deaths),
			fame: num(s.killFame),
			avgIp: averageIp(members)
		};
	};
	const kills = num(v.totalKills);
	return {
		id: String(v.id ?? ''),
		t: str(v.startTime),
		durationMin: Number.isFinite(start) && Number.isFinite(end) ? Math.max(1, Math.round((end - start) / 60000)) : 0,
		players: roster.length,
		kills,
		deaths: typeof v.totalDeaths === 'number' ? num(v.totalDeaths) : kills,
		fame: num(v.totalFame),
		guilds: valuesOf(v.guilds)
			.map((g) => side(g, false))
			.sort((a, b) => b.fame - a.fame),
		alliances: valuesOf(v.alliances)
			.map((a) => side(a, true))
			.sort((a, b) => b.fame - a.fame),
		topPlayers: roster.slice(0, 20),
		roster
	};
}

export const parseBattles = (answer: unknown) => list(answer).map(parseBattle);

export type BattleSort = 'recent' | 'totalfame' | 'totalkills';

/** A further page merged in: only ids not loaded yet are added; the whole list is sorted again. */
export function mergeBattles(loaded: readonly Battle[], page: readonly Battle[], sort: BattleSort): Battle[] {
	const known = new Set(loaded.map((b) => b.id));
	const merged = [...loaded, ...page.filter((b) => !known.has(b.id))];
	const key = (b: Battle) => (sort === 'recent' ? Date.parse(b.t) || 0 : sort === 'totalkills' ? b.kills : b.fame);
	return merged.sort((a, b) => key(b) - key(a));
}

export const BATTLE_PAGE = 50;
/** More can be loaded while the last page was full and the next offset stays within the API's reach. */
export const canLoadMore = (lastPage: number, nextOffset: number) => lastPage === BATTLE_PAGE && nextOffset <= 9950;

export const shownBattles = (battles: readonly Battle[], minPlayers: number) =>
	battles.filter((b) => b.players >= minPlayers);

/** The weapon family: the id without its tier prefix and enchantment. */
export const weaponFamily = (id: string) => id.replace(/^T\d+_/, '').replace(/@\d+$/, '');

export type WeaponRole = 'tank' | 'healer' | 'support' | 'ranged' | 'melee' | 'battlemount';
const ROLE_PATTERNS: [RegExp, WeaponRole][] = [
	[/^MOUNT_.*(BATTLE|ELITE)|^MOUNT_(MAMMOTH|ENT|BEETLE|BASILISK|BEHEMOTH|JUGGERNAUT|TOWERCHARIOT)/, 'battlemount'],
	[/HOLYSTAFF|NATURESTAFF|DIVINESTAFF|WILDSTAFF|LIFECURSED/, 'healer'],
	[/MACE|HAMMER|SHIELD|QUARTERSTAFF_AVALON|ROCKMACE|FLAIL/, 'tank'],
	[/ARCANESTAFF|ENIGMATIC|CURSEDSTAFF_AVALON|LOCUS|OCCULT/, 'support'],
	[/BOW|CROSSBOW|FIRESTAFF|FROSTSTAFF|CURSEDSTAFF|INFERNOSTAFF|GLACIAL/, 'ranged']
];

/** The role a weapon (or battle mount) plays in a composition. */
export function weaponRole(family: string): WeaponRole {
	for (const [pattern, role] of ROLE_PATTERNS) if (pattern.test(family)) return role;
	return 'melee';
}

const playerKey = (p: { guild: string; name: string }) => `${p.guild}\u0000${p.name}`;
const weaponOf = (p: KillPlayer) => p.items.find((i) => i.slot === 'MainHand')?.uniqueName ?? '';
const mountOf = (p: KillPlayer) => p.items.find((i) => i.slot === 'Mount')?.uniqueName ?? '';

/** Every player of the events, with kills, deaths and kill fame; roster players keep their roster figures. */
export function foldPlayers(events: readonly KillEvent[], roster: readonly BattlePlayer[]): BattlePlayer[] {
	const players = new Map<string, BattlePlayer>();
	const touch = (p: KillPlayer) => {
		if (!p.name) return null;
		const key = playerKey(p);
		let found = players.get(key);
		if (!found) {
			found = {
				name: p.name,
				guild: p.guild,
				alliance: p.alliance,
				weapon: '',
				mount: '',
				kills: 0,
				deaths: 0,
				fame: 0,
				ip: 0
			};
			players.set(key, found);
		}
		found.ip = Math.max(found.ip, p.ip);
		found.weapon ||= weaponOf(p);
		found.mount ||= mountOf(p);
		found.alliance ||= p.alliance;
		return found;
	};
	for (const event of events) {
		const killer = touch(event.killer);
		if (killer) {
			killer.kills += 1;
			killer.fame += event.fame;
		}
		const victim = touch(event.victim);
		if (victim) victim.deaths += 1;
		for (const member of event.members) touch(member);
	}
	for (const r of roster) {
		const found = players.get(playerKey(r));
		if (found)
			Object.assign(found, {
				kills: r.kills,
				deaths: r.deaths,
				fame: r.fame,
				ip: Math.max(found.ip, r.ip),
				weapon: found.weapon || r.weapon,
				alliance: found.alliance || r.alliance
			});
		else players.set(playerKey(r), { ...r });
	}
	return [...players.values()];
}

function sides(players: readonly BattlePlayer[], by: 'guild' | 'alliance'): BattleSide[] {
	const groups = new Map<string, BattlePlayer[]>();
	for (const p of players) {
		const name = p[by];
		if (!name) continue;
		groups.set(name, [...(groups.get(name) ?? []), p]);
	}
	return [...groups]
		.map(([name, members]) => ({
			name,
			players: members.length,
			kills: members.reduce((s, p) => s + p.kills, 0),
			deaths: members.reduce((s, p) => s + p.deaths, 0),
			fame: members.reduce((s, p) => s + p.fame, 0),
			avgIp: averageIp(members)
		}))
		.sort((a, b) => b.fame - a.fame);
}

export interface Composition {
	guild: string;
	/** Per family: the first item id seen of it, which names it. */
	members: { family: string; item: string; role: WeaponRole; count: number }[];
}

/** Per guild, its players counted per weapon family (or per battle mount when they ride one). */
export function compositions(players: readonly BattlePlayer[], role: WeaponRole | null = null): Composition[] {
	const byGuild = new Map<string, Map<string, { item: string; count: number }>>();
	for (const p of players) {
		const mountFamily = p.mount ? weaponFamily(p.mount) : '';
		const riding = mountFamily !== '' && weaponRole(mountFamily) === 'battlemount';
		const family = riding ? mountFamily : weaponFamily(p.weapon);
		if (!family) continue;
		const counts = byGuild.get(p.guild) ?? new Map<string, { item: string; count: number }>();
		const seen = counts.get(family);
		counts.set(family, { item: seen?.item ?? (riding ? p.mount : p.weapon), count: (seen?.count ?? 0) + 1 });
		byGuild.set(p.guild, counts);
	}
	return [...byGuild].map(([guild, counts]) => ({
		guild,
		members: [...counts]
			.map(([family, { item, count }]) => ({ family, item, role: weaponRole(family), count }))
			.filter((m) => role === null || m.role === role)
			.sort((a, b) => b.count - a.count || a.family.localeCompare(b.family))
	}));
}

export interface BattleDetail {
	players: BattlePlayer[];
	guilds: BattleSide[];
	alliances: BattleSide[];
	topPlayers: BattlePlayer[];
	avgIp: number;
	events: KillEvent[];
}

export function battleDetail(battle: Battle, events: readonly KillEvent[]): BattleDetail {
	const players = foldPlayers(events, battle.roster);
	const guilds = sides(players, 'guild');
	const topPlayers = [...players].sort((a, b) => b.kills - a.kills || b.fame - a.fame).slice(0, 20);
	const weighted = guilds.filter((g) => g.avgIp > 0);
	const guildAvg = weighted.length
		? weighted.reduce((s, g) => s + g.avgIp * g.players, 0) / weighted.reduce((s, g) => s + g.players, 0)
		: 0;
	return {
		players,
		guilds,
		alliances: sides(players, 'alliance'),
		topPlayers,
		avgIp: battle.avgIp || guildAvg || averageIp(topPlayers),
		events: [...events]
	};
}

/** Several battles as one: the earliest start, summed figures, and tables rebuilt from all of their events. */
export function combineBattles(
	battles: readonly Battle[],
	eventsOf: (id: string) => readonly KillEvent[]
): { battle: Battle; detail: BattleDetail } {
	const sorted = [...battles].sort((a, b) => (Date.parse(a.t) || 0) - (Date.parse(b.t) || 0));
	const sum = (f: (b: Battle) => number) => sorted.reduce((s, b) => s + f(b), 0);
	const combined: Battle = {
		id: `combined-${sorted.map((b) => b.id).join('-')}`,
		t: sorted[0]?.t ?? '',
		durationMin: sum((b) => b.durationMin),
		players: 0,
		kills: sum((b) => b.kills),
		deaths: sum((b) => b.deaths),
		fame: sum((b) => b.fame),
		guilds: [],
		alliances: [],
		topPlayers: [],
		roster: []
	};
	const detail = battleDetail(
		combined,
		sorted.flatMap((b) => eventsOf(b.id))
	);
	return {
		battle: {
			...combined,
			players: detail.players.length,
			guilds: detail.guilds,
			alliances: detail.alliances,
			topPlayers: detail.topPlayers
		},
		detail
	};
}
