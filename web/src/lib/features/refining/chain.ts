/**
 * The refining chain: each refine takes a raw resource, the refined resource a tier below and, for heart
 * recipes, faction hearts; every input is bought, transmuted or refined in turn, whichever is cheapest.
 */
import { itemValueOf } from '$lib/domain/game-data/farming';
import { enchantmentOf, tierOf } from '$lib/domain/game-data/item-ids';
import { recipeTable, transmutations } from '$lib/domain/game-data/recipes';
import { ceilUnits, clamp, num, SILVER_FACTOR, stationFeeFor } from '$lib/domain/production';

export const RESOURCE_TYPES = [
	{ type: 'ORE', raw: 'ORE', refined: 'METALBAR', city: 'thetford', heart: 'MOUNTAIN' },
	{ type: 'HIDE', raw: 'HIDE', refined: 'LEATHER', city: 'martlock', heart: 'STEPPE' },
	{ type: 'WOOD', raw: 'WOOD', refined: 'PLANKS', city: 'fort_sterling', heart: 'FOREST' },
	{ type: 'FIBER', raw: 'FIBER', refined: 'CLOTH', city: 'lymhurst', heart: 'SWAMP' }
] as const;
export type ResourceType = (typeof RESOURCE_TYPES)[number];
export const REFINE_TIERS = [2, 3, 4, 5, 6, 7, 8] as const;
export const REFINE_ENCHANTS = [0, 1, 2, 3, 4] as const;

/** An id of the page's game data: "T5_METALBAR", enchanted "T5_METALBAR@2" (enchantments from tier 4). */
export function resourceId(base: string, tier: number, enchant: number): string {
	return enchant > 0 && tier >= 4 ? `T${tier}_${base}@${enchant}` : `T${tier}_${base}`;
}

const ID = /^T(\d)_([A-Z]+)(?:@(\d)|_LEVEL(\d))?$/;

/** The resource type, tier and enchantment of a refined id; null for anything else. */
export function parseRefinedId(id: string): { type: ResourceType; tier: number; enchant: number } | null {
	const match = ID.exec(id.toUpperCase());
	if (!match) return null;
	const type = RESOURCE_TYPES.find((t) => t.refined === match[2]);
	const tier = Number(match[1]);
	const enchant = Number(match[3] ?? match[4] ?? 0);
	if (!type || tier < 2 || tier > 8 || enchant > 4 || (enchant > 0 && tier < 4)) return null;
	return { type, tier, enchant };
}

/** The resource type an id belongs to: by its raw or refined base, or as that type's faction heart. */
export function typeOfId(id: string): ResourceType | null {
	const upper = id.toUpperCase();
	const base = ID.exec(upper)?.[2];
	return (
		RESOURCE_TYPES.find((t) => t.raw === base || t.refined === base || upper.includes(`_FACTION_${t.heart}_TOKEN`)) ??
		null
	);
}

/** Ids by tier, then enchantment, then text. */
export const compareIds = (a: string, b: string) =>
	tierOf(a) - tierOf(b) || enchantmentOf(a) - enchantmentOf(b) || a.localeCompare(b);

export interface InputLine {
	id: string;
	count: number;
}

export interface RefineRecipe {
	kind: 'standard' | 'heart';
	focus: number;
	raw: InputLine;
	previous: InputLine | null;
	heart: InputLine | null;
}

/** The refining recipes of a refined id from the recipe table (only those with a raw input). */
export function refineRecipesOf(id: string): RefineRecipe[] {
	const parsed = parseRefinedId(id);
	if (!parsed) return [];
	const entry = recipeTable()[`T${parsed.tier}_${parsed.type.refined}`];
	const level = entry?.levels[String(parsed.enchant)];
	if (!level || level.amount !== 1) return [];
	const recipes: RefineRecipe[] = [];
	const sheets = [level.materials, ...(level.options ?? []).map((o) => o.materials ?? level.materials)];
	for (const materials of sheets) {
		let raw: InputLine | null = null;
		let previous: InputLine | null = null;
		let heart: InputLine | null = null;
		for (const [mid, count] of materials) {
			const base = ID.exec(mid)?.[2];
			if (mid.includes('_FACTION_')) heart = { id: mid, count };
			else if (base === parsed.type.raw) raw = { id: mid, count };
			else if (base === parsed.type.refined) previous = { id: mid, count };
		}
		if (raw) recipes.push({ kind: heart ? 'heart' : 'standard', focus: num(level.focus), raw, previous, heart });
	}
	return recipes;
}

export type Method = 'buy' | 'transmute' | 'craft' | 'missing';

export interface CostPlan {
	unit: number;
	method: Method;
	key?: string;
	from?: string;
	count?: number;
	silver?: number;
}

export interface ChainContext {
	/** Unit buy price with the buy multiplier of its buy type; not positive when unpriced. */
	buyPrice: (id: string) => number;
	useFocus: (id: string) => boolean;
	returnPct: (id: string) => number;
	focusPerCraft: (id: string) => number;
	recipeOf: (id: string) => RefineRecipe[];
	rawSourceOf: (rawId: string) => string | null;
	canRefine: (id: string) => boolean;
	/** The recipe kind a row chose for an id, if any. */
	kindOf?: (id: string) => RefineRecipe['kind'] | null;
	stationFee: number;
	discountPct: number;
	memo: Map<string, unknown>;
}

function memo<T>(ctx: ChainContext, key: string, compute: () => T): T {
	if (ctx.memo.has(key)) return ctx.memo.get(key) as T;
	// A cyclic table would call back into the key being computed: it counts as unsourceable there.
	ctx.memo.set(key, undefined);
	const value = compute();
	ctx.memo.set(key, value);
	return value;
}

export const stationTax = (id: string, fee: number) => stationFeeFor(itemValueOf(id), fee);

/** Ways to get a raw resource: buy it, or transmute it from each listed source. */
export function rawOptions(rawId: string, ctx: ChainContext): CostPlan[] {
	return memo(ctx, `options|${rawId}`, () => {
		const price = ctx.buyPrice(rawId);
		const options: CostPlan[] = [{ key: 'buy', method: 'buy', unit: price > 0 ? price : Infinity }];
		for (const t of transmutations(rawId)) {
			const silver = Math.round(
				t.silver * SILVER_FACTOR * (1 - clamp(num(ctx.discountPct), 0, 100) / 100) +
					stationTax(rawId, ctx.stationFee) +
					1e-9
			);
			const source = rawPlan(t.from, ctx);
			options.push({
				key: `transmute:${t.from}`,
				method: 'transmute',
				unit: (source?.unit ?? Infinity) * t.count + silver,
				from: t.from,
				count: t.count,
				silver
			});
		}
		return options;
	});
}

/** The raw resource's plan: the user's chosen source while it is an option, else the cheapest. */
export function rawPlan(rawId: string, ctx: ChainContext): CostPlan {
	return (
		memo(ctx, `raw|${rawId}`, () => {
			const options = rawOptions(rawId, ctx);
			const chosen = options.find((o) => o.key === ctx.rawSourceOf(rawId));
			const best = chosen ?? options.reduce((a, b) => (b.unit < a.unit ? b : a));
			return Number.isFinite(best.unit) ? best : { unit: Infinity, method: 'missing' as const };
		}) ?? { unit: Infinity, method: 'missing' }
	);
}

export interface RecipeCost extends CostPlan {
	recipe: RefineRecipe;
	tax: number;
}

/** The cost of one refine by each recipe: raw and previous tier after the return, hearts in full, the tax. */
export function recipeCosts(refinedId: string, ctx: ChainContext): RecipeCost[] {
	return (
		memo(ctx, `recipes|${refinedId}`, () =>
			ctx.recipeOf(refinedId).map((recipe) => {
				const keep = 1 - clamp(num(ctx.returnPct(refinedId)) / 100, 0, 1);
				const tax = stationTax(refinedId, ctx.stationFee);
				const raw = rawPlan(recipe.raw.id, ctx);
				const heart = recipe.heart ? ctx.buyPrice(recipe.heart.id) : 0;
				const previous = recipe.previous ? inputPlan(recipe.previous.id, ctx) : null;
				if (
					!Number.isFinite(raw.unit) ||
					(recipe.heart && !(heart > 0)) ||
					(previous && !Number.isFinite(previous.unit))
				) {
					return { recipe, tax, unit: Infinity, method: 'missing' as const };
				}
				const inputs = raw.unit * recipe.raw.count + (previous ? previous.unit * recipe.previous!.count : 0);
				const hearts = recipe.heart ? heart * recipe.heart.count : 0;
				return { recipe, tax, unit: inputs * keep + hearts + tax, method: 'craft' as const };
			})
		) ?? []
	);
}

/** The cheapest recipe of the chosen kind (or of all, when none is chosen or none of that kind exists). */
export function refinePlan(refinedId: string, ctx: ChainContext): RecipeCost | null {
	const costs = recipeCosts(refinedId, ctx);
	const kind = ctx.kindOf?.(refinedId) ?? null;
	const ofKind = kind ? costs.filter((c) => c.recipe.kind === kind) : [];
	const pool = ofKind.length ? ofKind : costs;
	if (pool.length === 0) return null;
	return pool.reduce((a, b) => (b.unit < a.unit ? b : a));
}

/** A previous-tier input: bought when its price is at most the refine's cost, else refined, else missing. */
export function inputPlan(refinedId: string, ctx: ChainContext): CostPlan {
	return (
		memo(ctx, `input|${refinedId}`, () => {
			const n = ctx.buyPrice(refinedId);
			if (!ctx.canRefine(refinedId))
				return n > 0 ? { unit: n, method: 'buy' as const } : { unit: Infinity, method: 'missing' as const };
			const refine = refinePlan(refinedId, ctx)?.unit ?? Infinity;
			if (n > 0 && n <= refine) return { unit: n, method: 'buy' as const };
			if (Number.isFinite(refine)) return { unit: refine, method: 'craft' as const };
			return { unit: Infinity, method: 'missing' as const };
		}) ?? { unit: Infinity, method: 'missing' }
	);
}

export interface Requirement {
	buy: Map<string, number>;
	transmutes: Map<string, { from: string; to: string; qty: number; unitSilver: number; silver: number }>;
	crafts: Map<string, number>;
	leftover: Map<string, number>;
	silver: number;
	tax: number;
	missing: boolean;
}

export const emptyRequirement = (): Requirement => ({
	buy: new Map(),
	transmutes: new Map(),
	crafts: new Map(),
	leftover: new Map(),
	silver: 0,
	tax: 0,
	missing: false
});
const addTo = (map: Map<string, number>, id: string, n: number) => map.set(id, (map.get(id) ?? 0) + n);

/** A chain deeper than the tiers allow comes from a broken table; it stops and counts as missing. */
const MAX_REFINE_DEPTH = 16;

function sourceRaw(req: Requirement, rawId: string, units: number, ctx: ChainContext, depth: number) {
	const plan = rawPlan(rawId, ctx);
	if (plan.method === 'transmute' && depth < MAX_REFINE_DEPTH) {
		const key = `${plan.from}>${rawId}`;
		const entry = req.transmutes.get(key) ?? {
			from: plan.from!,
			to: rawId,
			qty: 0,
			unitSilver: plan.silver!,
			silver: 0
		};
		entry.qty += units;
		entry.silver += units * plan.silver!;
		req.transmutes.set(key, entry);
		req.silver += units * plan.silver!;
		sourceRaw(req, plan.from!, units * plan.count!, ctx, depth + 1);
		return;
	}
	if (plan.method !== 'buy') req.missing = true;
	addTo(req.buy, rawId, units);
}

function refineInto(req: Requirement, id: string, qty: number, ctx: ChainContext, depth: number) {
	const crafts = ceilUnits(qty);
	addTo(req.crafts, id, crafts);
	const plan = refinePlan(id, ctx);
	if (!plan || plan.method === 'missing' || depth >= MAX_REFINE_DEPTH) {
		req.missing = true;
		if (!plan || depth >= MAX_REFINE_DEPTH) return;
	}
	req.tax += crafts * plan.tax;
	const rate = clamp(num(ctx.returnPct(id)) / 100, 0, 1);
	const lineUnits = (line: InputLine, r: number) => {
		const a = crafts * line.count - Math.max(0, crafts * line.count - line.count) * r;
		const leftover = Math.round(line.count * r);
		if (leftover > 0) addTo(req.leftover, line.id, leftover);
		return ceilUnits(a);
	};
	sourceRaw(req, plan.recipe.raw.id, lineUnits(plan.recipe.raw, rate), ctx, depth);
	if (plan.recipe.heart) addTo(req.buy, plan.recipe.heart.id, lineUnits(plan.recipe.heart, 0));
	if (plan.recipe.previous) {
		const units = lineUnits(plan.recipe.previous, rate);
		const input = inputPlan(plan.recipe.previous.id, ctx);
		if (input.method === 'buy') addTo(req.buy, plan.recipe.previous.id, units);
		else if (input.method === 'craft') refineInto(req, plan.recipe.previous.id, units, ctx, depth + 1);
		else {
			req.missing = true;
			addTo(req.buy, plan.recipe.previous.id, units);
		}
	}
}

/** What refining these quantities takes: purchases, transmutations, refines, leftovers, silver and tax. */
export function requirements(list: readonly { id: string; qty: number }[], ctx: ChainContext): Requirement {
	const req = emptyRequirement();
	for (const { id, qty } of list) refineInto(req, id, qty, ctx, 0);
	return req;
}

export function mergeRequirements(list: readonly Requirement[]): Requirement {
	const out = emptyRequirement();
	for (const r of list) {
		for (const [id, n] of r.buy) addTo(out.buy, id, n);
		for (const [id, n] of r.crafts) addTo(out.crafts, id, n);
		for (const [id, n] of r.leftover) addTo(out.leftover, id, n);
		for (const [key, t] of r.transmutes) {
			const e = out.transmutes.get(key) ?? { ...t, qty: 0, silver: 0 };
			e.qty += t.qty;
			e.silver += t.silver;
			out.transmutes.set(key, e);
		}
		out.silver += r.silver;
		out.tax += r.tax;
		out.missing ||= r.missing;
	}
	return out;
}

/** cost = silver + tax + purchases; the leftovers' revenue and what it recovers after the tax. */
export function requirementCost(
	req: Requirement,
	unitPrice: (id: string) => number,
	leftoverTaxPct: (id: string) => number,
	leftoverPrice: (id: string) => number
) {
	let cost = req.silver + req.tax;
	for (const [id, n] of req.buy) cost += n * Math.max(0, num(unitPrice(id)));
	let leftoverRevenue = 0;
	let recovery = 0;
	for (const [id, n] of req.leftover) {
		const revenue = n * Math.max(0, num(leftoverPrice(id)));
		leftoverRevenue += revenue;
		recovery += revenue * (1 - Math.max(0, num(leftoverTaxPct(id))) / 100);
	}
	return { cost, leftoverRevenue, recovery };
}

/** Focus of the refines that use focus: ceil(Σ crafts × focus per craft). */
export function chainFocus(crafts: ReadonlyMap<string, number>, ctx: ChainContext): number {
	let focus = 0;
	for (const [id, n] of crafts) if (ctx.useFocus(id)) focus += n * ctx.focusPerCraft(id);
	return ceilUnits(focus);
}
