/**
 * The built-in journal catalogue of the sample world: thirteen categories with their activities, entries
 * and reward tiers. Their names are in the locale tables of `names/`.
 */
import type { JournalCategory, JournalEntry, RewardKind } from './journal';

export const CATEGORY_IDS = [
	'TUTORIAL',
	'PVE',
	'ECONOMY',
	'GATHERING',
	'EXPLORATION',
	'PVP',
	'GUILD',
	'ISLAND',
	'CREATURES',
	'CHARACTER_PROGRESSION',
	'LORE',
	'ARCHIVE',
	'LEAD_UP_SEASON'
] as const;

/** Per category: its activities, each with [entry id, goal, reward kind, amount]. */
type EntrySpec = [string, number, RewardKind, number];
const ACTIVITIES: Record<(typeof CATEGORY_IDS)[number], Record<string, EntrySpec[]>> = {
	TUTORIAL: {
		FIRST_STEPS: [
			['JOURNAL_TUTORIAL_MOVE', 1, 'silver', 500],
			['JOURNAL_TUTORIAL_EQUIP', 1, 'silver', 500],
			['JOURNAL_TUTORIAL_CRAFT', 1, 'learning', 100]
		]
	},
	PVE: {
		MOBS: [
			['JOURNAL_PVE_KILL_MOBS_100', 100, 'silver', 5000],
			['JOURNAL_PVE_KILL_MOBS_1000', 1000, 'tome', 1],
			['PVE_KILL_BOSS', 10, 'learning', 500]
		],
		DUNGEONS: [
			['JOURNAL_PVE_SOLO_DUNGEON', 5, 'focus', 1000],
			['JOURNAL_PVE_GROUP_DUNGEON', 10, 'tome', 1],
			['PVE_HELLGATE_CLEAR', 3, 'token', 5]
		]
	},
	ECONOMY: {
		MARKET: [
			['JOURNAL_ECONOMY_SELL_ORDERS', 50, 'silver', 10000],
			['JOURNAL_ECONOMY_BUY_ORDERS', 50, 'silver', 10000]
		],
		CRAFTING: [
			['JOURNAL_ECONOMY_CRAFT_ITEMS', 200, 'learning', 1000],
			['ECONOMY_REFINE_RESOURCES', 500, 'focus', 2000]
		]
	},
	GATHERING: {
		NODES: [
			['JOURNAL_GATHERING_ORE_100', 100, 'silver', 2000],
			['JOURNAL_GATHERING_WOOD_100', 100, 'silver', 2000],
			['JOURNAL_GATHERING_FIBER_100', 100, 'silver', 2000],
			['GATHERING_HIDE_100', 100, 'tome', 1]
		],
		FISHING: [['JOURNAL_GATHERING_FISH_50', 50, 'emote', 1]]
	},
	EXPLORATION: {
		ZONES: [
			['JOURNAL_EXPLORATION_VISIT_10', 10, 'silver', 3000],
			['JOURNAL_EXPLORATION_VISIT_50', 50, 'emote', 1],
			['EXPLORATION_OUTLANDS', 1, 'token', 2]
		]
	},
	PVP: {
		FIGHTS: [
			['JOURNAL_PVP_KILL_PLAYERS_10', 10, 'silver', 10000],
			['JOURNAL_PVP_ARENA_WINS', 20, 'token', 10],
			['PVP_CORRUPTED_WIN', 5, 'tome', 1]
		]
	},
	GUILD: {
		TERRITORY: [
			['JOURNAL_GUILD_JOIN', 1, 'silver', 1000],
			['JOURNAL_GUILD_SEASON_POINTS', 100, 'other', 1]
		]
	},
	ISLAND: {
		FARMING: [
			['JOURNAL_ISLAND_BUY', 1, 'silver', 5000],
			['JOURNAL_ISLAND_HARVEST_100', 100, 'focus', 500],
			['ISLAND_RAISE_ANIMALS', 20, 'learning', 300]
		]
	},
	CREATURES: {
		BEASTS: [
			['JOURNAL_CREATURES_WOLVES', 50, 'silver', 2000],
			['JOURNAL_CREATURES_BEARS', 50, 'silver', 2000],
			['CREATURES_DRAGONS', 1, 'emote', 1]
		]
	},
	CHARACTER_PROGRESSION: {
		MASTERY: [
			['JOURNAL_PROGRESSION_FAME_1M', 1000000, 'learning', 2000],
			['JOURNAL_PROGRESSION_SPEC_100', 1, 'tome', 1]
		]
	},
	LORE: {
		BOOKS: [
			['LORE_READ_BOOKS_5', 5, 'other', 1],
			['LORE_READ_BOOKS_20', 20, 'emote', 1]
		]
	},
	ARCHIVE: {
		OLD: [
			['ARCHIVE_SEASON_ONE', 1, 'other', 1],
			['ARCHIVE_SEASON_TWO', 1, 'other', 1]
		]
	},
	LEAD_UP_SEASON: {
		WEEKS: [
			['JOURNAL_EVENT_LEAD_UP_WEEK_1', 7, 'token', 5],
			['JOURNAL_EVENT_LEAD_UP_WEEK_2', 7, 'token', 5]
		]
	}
};

const TIERS = [0.2, 0.5, 1];

export function journalCatalogue(): JournalCategory[] {
	return CATEGORY_IDS.map((id) => ({
		id,
		name: `JOURNAL_CATEGORY_${id}`,
		tiers: TIERS.map((fraction, i) => ({
			id: `JOURNAL_CATEGORY_${id}_TIER_${i + 1}`,
			item: `T${4 + i}_JOURNAL_REWARD_${id}`,
			fraction
		})),
		subcategories: Object.entries(ACTIVITIES[id]).map(([sub, entries]) => ({
			id: `${id}_${sub}`,
			name: `JOURNAL_${id}_${sub}`,
			entries: entries.map(([entry, max, rewardKind, amount], i): JournalEntry => ({
				id: entry,
				max,
				reward: `T4_JOURNAL_REWARD_${entry}`,
				rewardKind,
				amount,
				difficulty: i + 1
			}))
		}))
	}));
}
