/** The fast-travel tax of carrying crafted items around the royal cities to sell them, with the carrier. */
import { itemWeight } from '$lib/domain/game-data/catalogue';
import { enchantmentOf } from '$lib/domain/game-data/item-ids';
import { num } from './numbers';

/** Silver per weighted kilogram per unit of a hop's cost modifier. */
export const TRAVEL_TAX_RATE = 34.68;
/** The selling loop and the cost modifier of each of its hops (the return to the first city included). */
export const SELLING_LOOP = ['martlock', 'thetford', 'fort_sterling', 'lymhurst', 'bridgewatch'] as const;
export const LOOP_HOP_MODIFIER = 5;

export const OXEN: readonly { tier: number; id: string; capacityKg: number }[] = [
	{ tier: 4, id: 'T4_MOUNT_OX', capacityKg: 1655.97 },
	{ tier: 5, id: 'T5_MOUNT_OX', capacityKg: 1902.64 },
	{ tier: 6, id: 'T6_MOUNT_OX', capacityKg: 2238.8 },
	{ tier: 7, id: 'T7_MOUNT_OX', capacityKg: 2669.13 },
	{ tier: 8, id: 'T8_MOUNT_OX', capacityKg: 3202.72 }
];

const GATHERING_JOURNALS = [58, 89, 154, 204, 410, 985, 1966];
const CRAFTING_JOURNALS = [58, 35, 51, 51, 68, 115, 211];
const RESOURCE = /^T(\d)_(ORE|WOOD|FIBER|HIDE|ROCK|METALBAR|PLANKS|CLOTH|LEATHER|STONEBLOCK)(?:_LEVEL\d+|@\d+)?$/;
const JOURNAL = /^T(\d)_JOURNAL_([A-Z]+)$/;
const TREASURE = /^TREASURE_.*_RARITY([123])$/;

/** How many times its weight the fast travel counts an item; 1 for anything not listed. */
export function travelWeightFactor(itemId: string): number {
	const id = itemId.toUpperCase().replace(/_(EMPTY|FULL)$/, '');
	const resource = RESOURCE.exec(id);
	if (resource) {
		const tier = Number(resource[1]);
		if (tier <= 3) return 1;
		// Stone blocks have no enchanted entries.
		const enchantment = resource[2] === 'STONEBLOCK' ? 0 : enchantmentOf(id);
		return Math.min(256, 2 ** (tier - 3 + enchantment));
	}
	if (/_FACTION_[A-Z]+_TOKEN/.test(id)) return 256;
	const treasure = TREASURE.exec(id);
	if (treasure) return [3, 7, 27][Number(treasure[1]) - 1];
	if (id === 'QUESTITEM_TOKEN_AVALON') return 16;
	const journal = JOURNAL.exec(id);
	if (journal) {
		const tier = Number(journal[1]);
		if (tier < 2 || tier > 8) return 1;
		const crafting = ['WARRIOR', 'HUNTER', 'MAGE', 'TOOLMAKER'].includes(journal[2]);
		return (crafting ? CRAFTING_JOURNALS : GATHERING_JOURNALS)[tier - 2];
	}
	return 1;
}

/** Tax of one hop: floor(rate × modifier × weighted kg), 0 when either is not positive. */
export function hopTax(modifier: number, weightedKg: number): number {
	if (!(modifier > 0) || !(weightedKg > 0)) return 0;
	return Math.floor(TRAVEL_TAX_RATE * modifier * weightedKg);
}

/** Tax of selling a fifth of the items in each royal city: the four hops carry 4/5, 3/5, 2/5 and 1/5. */
export function loopTaxFor(weightedKg: number): number {
	let tax = 0;
	for (let i = 0; i < 4; i++) tax += hopTax(LOOP_HOP_MODIFIER, (weightedKg * (4 - i)) / 5);
	return tax;
}

/** The travel tax of carrying qty units of an item around the selling loop. */
export function travelTaxFor(itemId: string, qty: number): number {
	return loopTaxFor(itemWeight(itemId) * travelWeightFactor(itemId) * Math.max(0, num(qty)));
}

/** The carrier's own weight taxed on all five hops of the loop. */
export function carrierTax(mountId: string): number {
	const weighted = itemWeight(mountId) * travelWeightFactor(mountId);
	return hopTax(LOOP_HOP_MODIFIER, weighted) * SELLING_LOOP.length;
}

export interface Carrier {
	tier: number | null;
	profile: boolean;
	mountId: string;
	capacityKg: number;
	fits: boolean;
	tax: number;
}

/**
 * The carrier of a load: a load profile (its capacity and mount), a chosen ox tier, or in `auto` the
 * lowest tier whose capacity holds the weight (tier 8 when none does).
 */
export function carrierFor(
	choice: string | number,
	weightKg: number,
	profile?: { capacityKg: number; mountId: string } | null
): Carrier {
	const weight = Math.max(0, num(weightKg));
	if (profile) {
		return {
			tier: null,
			profile: true,
			mountId: profile.mountId,
			capacityKg: profile.capacityKg,
			fits: profile.capacityKg >= weight,
			tax: carrierTax(profile.mountId)
		};
	}
	const tier = Number(choice);
	const ox = OXEN.find((o) => o.tier === tier) ?? OXEN.find((o) => o.capacityKg >= weight) ?? OXEN[OXEN.length - 1];
	return {
		tier: ox.tier,
		profile: false,
		mountId: ox.id,
		capacityKg: ox.capacityKg,
		fits: ox.capacityKg >= weight,
		tax: carrierTax(ox.id)
	};
}
