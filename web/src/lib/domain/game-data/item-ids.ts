/**
 * Item-id conventions: "T4_PLANKS" (tier prefix, base name), enchantment suffixes "_LEVEL2" (crafted
 * resources) and "@2" (market ids), and the few families without a tier prefix.
 */
/** The item qualities by name, lowest first. */
export const QUALITIES = ['normal', 'good', 'outstanding', 'excellent', 'masterpiece'] as const;
export type Quality = (typeof QUALITIES)[number];

const UNTIERED = /^(QUESTITEM_|PLAYERISLAND_|TREASURE_|SKIN_)/;
const TIER_PREFIX = /^T(\d)_/;
const AT_SUFFIX = /@(\d+)$/;
const LEVEL_SUFFIX = /_LEVEL(\d+)$/;

/** The item id of a base at a tier: the base itself for the untiered families. */
export function itemIdFor(base: string, tier: number): string {
	return UNTIERED.test(base) ? base : `T${tier}_${base}`;
}

/** The number after a leading "T" and before "_"; 0 without one. */
export function tierOf(id: string): number {
	const match = TIER_PREFIX.exec(id);
	return match ? Number(match[1]) : 0;
}

/** The number after a final "_LEVEL" or "@"; 0 without one. */
export function enchantmentOf(id: string): number {
	const match = AT_SUFFIX.exec(id) ?? LEVEL_SUFFIX.exec(id);
	return match ? Number(match[1]) : 0;
}

export function withoutEnchantment(id: string): string {
	return id.replace(AT_SUFFIX, '');
}

/** Without a final "_LEVEL" and digits, then without a final "@" and digits. */
export function baseIdOf(id: string): string {
	return id.replace(LEVEL_SUFFIX, '').replace(AT_SUFFIX, '');
}

export function withoutTier(id: string): string {
	return id.replace(TIER_PREFIX, '').replace(AT_SUFFIX, '');
}

/** Without "@" and digits, without a final "_LEVEL" and digits, and without the tier prefix. */
export function familyBaseOf(id: string): string {
	return id.replace(AT_SUFFIX, '').replace(LEVEL_SUFFIX, '').replace(TIER_PREFIX, '');
}

/** The tier, and the enchantment from "@" or else from "_LEVEL". */
export function tierAndEnchantment(id: string): { tier: number; enchantment: number } {
	return { tier: tierOf(id), enchantment: enchantmentOf(id) };
}

/** Base name (id without tier prefix) to a text: first digit the market level, the rest the tiers. */
export type MarketLevels = Readonly<Record<string, string>>;

/** The id as the market lists it: enchanted resources and some tokens carry "@" and their level. */
export function marketIdWith(levels: MarketLevels, id: string): string {
	if (id.includes('@')) return id;
	const rule = levels[id.replace(TIER_PREFIX, '')];
	if (!rule) return id;
	const tier = String(tierOf(id));
	if (rule.length === 1 || rule.slice(1).includes(tier)) return `${id}@${rule[0]}`;
	return id;
}

/** The market id of an id at an enchantment: the "@" suffix is replaced first, none for 0. */
export function marketIdAtWith(levels: MarketLevels, id: string, enchantment: number): string {
	const plain = withoutEnchantment(id);
	return marketIdWith(levels, enchantment > 0 ? `${plain}@${enchantment}` : plain);
}
