/**
 * Labourers: what a full journal brings back on average, and what a batch of journals earns. Each labourer
 * rolls its loot table scaled by its happiness; these are the expected values over many journals.
 */
import { catalogueTable } from '$lib/domain/game-data/catalogue';
import { labourerJournal, type ItemLoot, type Loot } from '$lib/domain/game-data/labourers';
import { clamp, num, percent, ratio } from './numbers';

export const LABOURER_TYPES = [
	{ type: 'WARRIOR', group: 'crafting' },
	{ type: 'HUNTER', group: 'crafting' },
	{ type: 'MAGE', group: 'crafting' },
	{ type: 'TOOLMAKER', group: 'crafting' },
	{ type: 'ORE', group: 'gathering' },
	{ type: 'WOOD', group: 'gathering' },
	{ type: 'STONE', group: 'gathering' },
	{ type: 'FIBER', group: 'gathering' },
	{ type: 'HIDE', group: 'gathering' },
	{ type: 'FISHING', group: 'gathering' },
	{ type: 'MERCENARY', group: 'combat' }
] as const;
export type LabourerType = (typeof LABOURER_TYPES)[number]['type'];
export const LABOURER_TIERS = [2, 3, 4, 5, 6, 7, 8] as const;
export const HAPPINESS_MIN = 50;
export const HAPPINESS_MAX = 150;

const TYPE_ORDER = new Map<string, number>(LABOURER_TYPES.map((t, i) => [t.type, i]));
const FULL_ID = /^T([2-8])_JOURNAL_([A-Z]+)_FULL$/;

export const fullJournalId = (type: string, tier: number) => `T${tier}_JOURNAL_${type}_FULL`;

/** The type and tier of a full labourer journal id: a known type and a journal the data has, else null. */
export function parseJournalId(id: string): { type: LabourerType; tier: number } | null {
	const m = FULL_ID.exec(String(id).toUpperCase());
	if (!m || !TYPE_ORDER.has(m[2]) || !labourerJournal(m[0])) return null;
	return { type: m[2] as LabourerType, tier: Number(m[1]) };
}

/** Sort key of a journal row: tier × 100 + the type's place in the add dialog. */
export function journalOrder(id: string): number {
	const parsed = parseJournalId(id);
	return parsed ? parsed.tier * 100 + (TYPE_ORDER.get(parsed.type) ?? 99) : Infinity;
}

/** Happiness in percent, held to 50..150; 100 when it is not a number. */
export function happinessOf(pct: unknown): number {
	return typeof pct === 'number' && Number.isFinite(pct) ? clamp(pct, HAPPINESS_MIN, HAPPINESS_MAX) : 100;
}

export interface Yield {
	items: { id: string; qty: number }[];
	silver: number;
}

const isSilver = (entry: Loot): entry is { silver: number; chance: number } => 'silver' in entry;
const lootId = (entry: ItemLoot) =>
	num(entry.enchantmentlevel) > 0 ? `${entry.uniquename}@${entry.enchantmentlevel}` : entry.uniquename;

/** The expected return of one journal: every loot entry × its chance × the base loot amount at this happiness. */
export function journalYield(journalId: string, happinessPct: unknown): Yield {
	const journal = labourerJournal(journalId);
	const base = journal ? (num(journal.baselootamount) * happinessOf(happinessPct)) / 100 : 0;
	if (!journal || base === 0) return { items: [], silver: 0 };
	const items = new Map<string, number>();
	let silver = 0;
	for (const entry of journal.loot) {
		if (isSilver(entry)) {
			silver += base * num(entry.chance) * num(entry.silver);
		} else {
			const id = lootId(entry);
			const amount = entry.amount === undefined ? 1 : num(entry.amount);
			items.set(id, (items.get(id) ?? 0) + base * num(entry.chance) * amount);
		}
	}
	return { items: [...items].map(([id, qty]) => ({ id, qty })), silver };
}

export interface PerJournal extends Yield {
	/** Items the labourer brings back, the empty journal not counted. */
	units: number;
}

/** One journal's return: the yield plus the empty journal handed back to the player. */
export function perJournal(journalId: string, happinessPct: unknown): PerJournal {
	const y = journalYield(journalId, happinessPct);
	const journal = labourerJournal(journalId);
	const units = y.items.reduce((sum, i) => sum + i.qty, 0);
	const items = journal ? [...y.items, { id: journal.emptyId, qty: 1 }] : y.items;
	return { items, silver: y.silver, units };
}

export interface JournalProfitInputs {
	perJournal: PerJournal;
	qty: number;
	/** Unit buy price of the full journal, its buy multiplier included. */
	journalPrice: number;
	priceOf: (id: string) => number;
	taxPctOf: (id: string) => number;
	weightOf?: (id: string) => number;
}

export interface JournalProfit {
	revenue: number;
	silver: number;
	marketTax: number;
	cost: number;
	profit: number;
	profitPct: number;
	weight: number;
	profitPerKg: number;
	unpriced: string[];
}

/** A row's money: the returns sold (the empty journals too) and taxed, the silver untaxed, the journals bought. */
export function journalProfit(inputs: JournalProfitInputs): JournalProfit {
	const q = Math.max(0, num(inputs.qty));
	const weightOf = inputs.weightOf ?? ((id: string) => num(catalogueTable()[id.toUpperCase()]?.weight));
	let revenue = 0;
	let marketTax = 0;
	let weight = 0;
	const unpriced: string[] = [];
	for (const item of inputs.perJournal.items) {
		const price = Math.max(0, num(inputs.priceOf(item.id)));
		if (price <= 0) unpriced.push(item.id);
		const gross = item.qty * q * price;
		revenue += gross;
		marketTax += (gross * Math.max(0, num(inputs.taxPctOf(item.id)))) / 100;
		weight += item.qty * q * num(weightOf(item.id));
	}
	const silver = num(inputs.perJournal.silver) * q;
	revenue += silver;
	const cost = q * Math.max(0, num(inputs.journalPrice));
	const profit = revenue - marketTax - cost;
	// A journal bought for next to nothing gives a percentage past the largest number: it counts as no cost.
	const profitPct = percent(profit, cost);
	return {
		revenue,
		silver,
		marketTax,
		cost,
		profit,
		profitPct: Number.isFinite(profitPct) ? profitPct : 0,
		weight,
		profitPerKg: ratio(profit, weight),
		unpriced
	};
}

export const OUTPUT_FAMILIES = [
	'ore',
	'wood',
	'rock',
	'fiber',
	'hide',
	'metalbars',
	'planks',
	'stoneblock',
	'cloth',
	'leather',
	'fishCommon',
	'fishRare',
	'seaweed',
	'journals',
	'other'
] as const;
export type OutputFamily = (typeof OUTPUT_FAMILIES)[number];
const FISH_FAMILIES: Readonly<Record<string, OutputFamily>> = {
	common: 'fishCommon',
	rare: 'fishRare',
	other: 'seaweed'
};

/** Where the Sell tab lists an output, from its shop subcategories. */
export function outputFamily(id: string): OutputFamily {
	const entry =
		catalogueTable()[String(id).toUpperCase()] ?? catalogueTable()[String(id).toUpperCase().replace(/@\d+$/, '')];
	if (!entry) return 'other';
	const known = (sub: string) => (OUTPUT_FAMILIES as readonly string[]).includes(sub) && sub !== 'other';
	if (entry.shopsubcategory1 === 'fish') return FISH_FAMILIES[entry.shopsubcategory2] ?? 'other';
	if (known(entry.shopsubcategory1)) return entry.shopsubcategory1 as OutputFamily;
	if (known(entry.shopsubcategory2)) return entry.shopsubcategory2 as OutputFamily;
	return 'other';
}
