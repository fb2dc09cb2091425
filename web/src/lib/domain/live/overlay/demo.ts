/**
 * A fixed sample session for the stream designer's preview: five players, some loot and one PvP fight,
 * so the overlay can be designed before any capture runs.
 */
import type { SessionStats } from '../sessions/stats';
import type { Snapshot } from '../snapshot';
import type { OverlayContext } from './view';

export const DEMO_SINCE = 1790000000000;
const MINUTE = 60_000;

const MEMBERS = [
	{ name: 'Vaskel', weapon: 'T8_2H_BOW', damage: 252000, healing: 0, dps: 420 },
	{ name: 'Mirabeth', weapon: 'T7_MAIN_FIRESTAFF@1', damage: 216000, healing: 0, dps: 360 },
	{ name: 'Torvald', weapon: 'T7_2H_CLAYMORE', damage: 180000, healing: 12000, dps: 300 },
	{ name: 'Quillon', weapon: 'T6_MAIN_MACE', damage: 72000, healing: 0, dps: 120 },
	{ name: 'Sennet', weapon: 'T7_MAIN_HOLYSTAFF', damage: 36000, healing: 288000, dps: 60 }
];
const PLAYER = MEMBERS[1].name;

const EQUIPMENT = [
	'T7_MAIN_FIRESTAFF@1',
	null,
	'T7_HEAD_CLOTH_SET1',
	'T7_ARMOR_CLOTH_SET1',
	'T7_SHOES_CLOTH_SET1',
	'T6_BAG',
	'T6_CAPE',
	'T5_MOUNT_HORSE',
	'T6_POTION_HEAL',
	'T6_MEAL_STEW'
];

const PRICES: Record<string, number> = {
	'T7_MAIN_FIRESTAFF@1': 600000,
	T7_HEAD_CLOTH_SET1: 90000,
	T7_ARMOR_CLOTH_SET1: 150000,
	T7_SHOES_CLOTH_SET1: 80000,
	T6_BAG: 40000,
	T6_CAPE: 30000,
	T5_MOUNT_HORSE: 60000,
	T6_POTION_HEAL: 2000,
	T6_MEAL_STEW: 8000,
	T7_RELIC: 120000,
	T6_MAIN_FIRESTAFF: 70000,
	T6_SOUL: 45000,
	T7_RUNE: 2000,
	T5_HIDE: 300
};

const LOOT: [string | null, number][] = [
	['T5_HIDE', 20],
	['T6_SOUL', 1],
	['T7_RELIC', 1],
	['T7_RUNE', 12],
	[null, 3500],
	['T6_MAIN_FIRESTAFF', 1],
	['T7_RELIC', 1]
];

function demoSnapshot(): Snapshot {
	return {
		session: { player: PLAYER, startedAt: DEMO_SINCE, lastAt: DEMO_SINCE + 45 * MINUTE, durationS: 2700 },
		partyMembers: MEMBERS.map((m) => ({
			name: m.name,
			guild: null,
			me: m.name === PLAYER,
			equipment: m.name === PLAYER ? EQUIPMENT : []
		})),
		party: MEMBERS.map((m) => m.name),
		damageMeter: MEMBERS.map((m) => ({
			source: { kind: 'player', name: m.name },
			weapon: m.weapon,
			damage: m.damage,
			healing: m.healing,
			dps: m.dps
		})),
		lootLog: LOOT.map(([itemId, quantity], i) => ({
			seq: i + 1,
			at: DEMO_SINCE + (i + 1) * 5 * MINUTE,
			looter: i === 2 ? MEMBERS[0].name : PLAYER,
			itemId,
			name: itemId ?? 'Silver',
			quantity,
			silver: itemId === null
		})),
		myDeaths: [],
		summary: { kills: 2, deaths: 0 },
		pvpFights: [
			{
				startedAt: DEMO_SINCE + 20 * MINUTE,
				endedAt: DEMO_SINCE + 21 * MINUTE,
				allies: [{ name: PLAYER, me: true, kills: 2 }],
				enemies: []
			}
		]
	};
}

function demoStats(): SessionStats {
	return {
		durationS: 2700,
		reset: false,
		silver: 412000,
		silverPerHour: 549333,
		fame: 1860000,
		famePerHour: 2480000,
		fameCredits: 186000,
		fameCreditsPerHour: 248000,
		gatherFame: 0,
		gatherFamePerHour: null,
		might: 0,
		mightPerHour: null,
		favor: 0,
		favorPerHour: null,
		standing: 0,
		standingPerHour: null,
		smugglersStanding: 0,
		smugglersStandingPerHour: null
	};
}

/** The demo context; item names come from the page's item names in the item language. */
export function demoContext(itemName: (itemId: string) => string | null): OverlayContext {
	const price = (id: string) => PRICES[id] ?? 0;
	return {
		snapshot: demoSnapshot(),
		stats: demoStats(),
		unitPrice: price,
		estimatePrice: price,
		since: DEMO_SINCE,
		take: null,
		itemName
	};
}
