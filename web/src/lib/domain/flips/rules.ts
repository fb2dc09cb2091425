/** Tracking rules: which captured purchases become flips (follow), wait for a decision (ask) or are ignored. */

export type TrackMode = 'follow' | 'ask' | 'ignore';
export type RuleScope = 'category' | 'subcategory' | 'item';

export interface TrackingRule {
	scope: RuleScope;
	/** A category id; category, "/" and subcategory id; or an item family. */
	key: string;
	buyOrder: TrackMode;
	instantBuy: TrackMode;
	updatedAt: number;
}

/** Where an item sits in the market's categories; null when the item is unknown. */
export interface ItemPlace {
	family: string;
	category: string;
	subcategory: string;
}

export type ItemPlaceOf = (itemId: string) => ItemPlace | null;

const GEAR = ['weapons', 'armors', 'head', 'shoes', 'offhands', 'capes', 'bags', 'mounts', 'artefacts'];
const GOODS = ['consumables', 'gathering', 'crafting', 'farming', 'furniture', 'other'];

export const DEFAULT_CATEGORY_MODES: Readonly<Record<string, { buyOrder: TrackMode; instantBuy: TrackMode }>> =
	Object.fromEntries([
		...GEAR.map((c) => [c, { buyOrder: 'follow', instantBuy: 'ask' }] as const),
		...GOODS.map((c) => [c, { buyOrder: 'ignore', instantBuy: 'ignore' }] as const)
	]);

export function ruleKey(rule: Pick<TrackingRule, 'scope' | 'key'>): string {
	return `${rule.scope}:${rule.key}`;
}

/** The mode of a purchase: the item's rule, else its subcategory's, else its category's, else the default. */
export function modeFor(
	rules: readonly TrackingRule[],
	itemId: string,
	buyKind: 'buyOrder' | 'instantBuy',
	placeOf: ItemPlaceOf
): TrackMode {
	const place = placeOf(itemId);
	if (!place) return 'ignore';
	const byKey = new Map(rules.map((r) => [ruleKey(r), r]));
	const rule =
		byKey.get(`item:${place.family}`) ??
		byKey.get(`subcategory:${place.category}/${place.subcategory}`) ??
		byKey.get(`category:${place.category}`);
	if (rule) return rule[buyKind];
	return DEFAULT_CATEGORY_MODES[place.category]?.[buyKind] ?? 'ignore';
}

/** The modes an item at a place gets from the rules above it (subcategory, category, default): where a new item rule starts. */
export function placeModes(
	rules: readonly TrackingRule[],
	place: ItemPlace
): Pick<TrackingRule, 'buyOrder' | 'instantBuy'> {
	const above = rules.filter((r) => r.scope !== 'item');
	return {
		buyOrder: modeFor(above, place.family, 'buyOrder', () => place),
		instantBuy: modeFor(above, place.family, 'instantBuy', () => place)
	};
}
