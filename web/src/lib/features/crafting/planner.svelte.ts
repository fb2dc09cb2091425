/**
 * The crafting planner's store: rows, prices, sub-crafts and settings, kept in the tab (the rows and prices)
 * and on the device (the view), with the plan derived from them and the market prices synced on request.
 */
import { untrack } from 'svelte';
import { characterData, characterStore } from '$lib/domain/account/shared-collections.svelte';
import { PlannerTracker, trackingStore } from '$lib/domain/planner/planner-tracker.svelte';
import { AVG_DAYS } from '$lib/domain/planner/planner-defaults';
import { readTabJson, removeTabKey, writeTabJson } from '$lib/platform/storage/tab-store';
import { shopCategoryMenu } from '$lib/domain/game-data/shop';
import { createPriceSync, type PriceSync } from '$lib/domain/markets/market-data';
import type { PriceKind } from '$lib/domain/markets/prices';
import { regionHost, region } from '$lib/domain/markets/region.svelte';
import type { QuoteLookup } from '$lib/domain/markets/quotes';
import { DEFAULT_DAILY_SELL, marketPriceSettings, type DailySell } from '$lib/domain/price-check/market-price-settings';
import { debounce } from '$lib/platform/storage';
import { capacityOf, FAVOURITE_MEALS, mountOf, profileOfChoice, type LaunchedCraft } from '$lib/domain/production';
import { loadProfiles } from '$lib/domain/planner/load-profile-store.svelte';
import { addRecipes, readRows, rowReturnRate, type FamilyToAdd, type RecipeRow } from './rows';
import {
	CRAFT_SETTINGS_DEFAULTS,
	defaultFoodPrice,
	defaultJournalPrice,
	defaultResourcePrice,
	qualityFoodPoints,
	readFoodPrice,
	readJournalPrice,
	readPriceMap,
	readResourcePrice,
	readSettings,
	STATION_FIELDS,
	type CraftSettings,
	type FoodPrice,
	type FoodType,
	type JournalPrice,
	type ResourcePrice
} from './settings';
import { SUB_CRAFT_DEFAULTS, type SubCraftSettings } from './sheets';
import { planOf, type CarrierProfile, type Plan, type PlannerState } from './plan';
import { optimizeCrafting, type CraftingRequest } from './optimizer';
import { specLevels } from '$lib/domain/specializations/levels.svelte';
import { withDailyBonus } from './daily-bonus';
import { craftingSetContent, loadCraftingSet } from './sets';
import type { SavedSetView } from '$lib/domain/account/character-data.svelte';
import {
	DAILY_SALES_KEY,
	dailySellOf,
	readDailySalesCache,
	salesFromHistories,
	type DailySalesCache
} from './daily-sales';
import type { RowView } from './plan';
import * as v from 'valibot';
import { clampedNumber, objectOrEmpty } from '$lib/platform/schemas';

/** Tab key of the rows, prices and sub-crafts. */
export const RECIPES_KEY = 'tq-manager:recipes';
/** Where a tab kept the craft settings before the active character's per-character data held them. */
export const SETTINGS_KEY = 'tq-manager/crafting-settings';

/** A stored sub-craft's settings, each field over its default (a recipe of null is the table's own). */
const subCraftSchema = v.object({
	recipe: v.fallback(
		v.nullable(v.union([v.literal('cheapest'), v.pipe(v.number(), v.integer(), v.minValue(0))])),
		SUB_CRAFT_DEFAULTS.recipe
	),
	useFocus: v.fallback(v.boolean(), SUB_CRAFT_DEFAULTS.useFocus),
	cityBonus: v.fallback(v.boolean(), SUB_CRAFT_DEFAULTS.cityBonus),
	dailyBonus: v.fallback(v.picklist([0, 10, 20] as readonly number[]), SUB_CRAFT_DEFAULTS.dailyBonus),
	craftTax: clampedNumber(0, 1000, SUB_CRAFT_DEFAULTS.craftTax)
});
const readCrafted = (r: Record<string, unknown>): SubCraftSettings => v.parse(subCraftSchema, r);

/** The stored planner state read back field by field. */
export function readPlannerState(value: unknown): PlannerState {
	const stored = objectOrEmpty(value);
	return {
		rows: readRows(stored.recipes),
		resourcePrices: readPriceMap(stored.resourcePrices, defaultResourcePrice, readResourcePrice),
		journalPrices: readPriceMap(stored.journalPrices, defaultJournalPrice, readJournalPrice),
		craftedResources: readPriceMap(stored.craftedResources, () => SUB_CRAFT_DEFAULTS, readCrafted),
		includeUpgrade: stored.includeUpgrade === true,
		foodPrices: readPriceMap(stored.foodPrices, defaultFoodPrice, readFoodPrice)
	};
}

const emptyState = (): PlannerState => ({
	rows: [],
	resourcePrices: {},
	journalPrices: {},
	craftedResources: {},
	includeUpgrade: false,
	foodPrices: {}
});

export class CraftingPlanner {
	state = $state.raw<PlannerState>(emptyState());
	settings = $state.raw<CraftSettings>(CRAFT_SETTINGS_DEFAULTS);
	/** The active character's specialization levels: the focus a craft still costs and its quality points. */
	readonly levelOf = (nodeId: string) => specLevels.levelOf(nodeId);
	readonly plan: Plan = $derived(planOf(this.state, this.settings, this.levelOf, this.#carrierProfile()));
	readonly prices: PriceSync = createPriceSync({ failedKey: 'crafting.planner.syncFailed', cacheFirst: true });
	/** The daily sales of the row items as last synced, and how the daily sell of a row is counted. */
	dailySales = $state.raw<DailySalesCache | null>(null);
	dailySell = $state.raw<DailySell>(DEFAULT_DAILY_SELL);
	#loaded = false;
	#touched = false;

	/** The load profile the fast-travel setting names ("profile" or "profile:" and an id), with its capacity and mount. */
	#carrierProfile(): CarrierProfile {
		const profile = profileOfChoice(loadProfiles().list, this.settings.travelOx);
		return profile ? { capacityKg: capacityOf(profile.slots), mountId: mountOf(profile.slots) ?? '' } : null;
	}
	readonly #save = debounce(() => {
		const s = this.state;
		writeTabJson(RECIPES_KEY, {
			recipes: s.rows,
			resourcePrices: s.resourcePrices,
			journalPrices: s.journalPrices,
			craftedResources: s.craftedResources,
			includeUpgrade: s.includeUpgrade,
			foodPrices: s.foodPrices
		});
	}, 250);
	readonly #saveSettings = debounce(() => {
		void characterData()
			.changeActiveSettings({ ...this.settings })
			.catch((error) => console.error('Saving the crafting settings failed:', error));
	}, 250);
	#settingsTouched = false;

	/** Restores the stored list unless something was entered before the load finished. */
	load(): void {
		if (this.#loaded) return;
		this.#loaded = true;
		void characterData().load();
		if (this.#touched) return;
		this.dailySales = readDailySalesCache(readTabJson(DAILY_SALES_KEY, null), regionHost(region.current));
		void this.#loadDailySell();
		loadProfiles()
			.load()
			.catch((error) => console.warn('The max load profiles could not be read:', error));
		const settings = readSettings(readTabJson(SETTINGS_KEY, null));
		const state = readPlannerState(readTabJson(RECIPES_KEY, null));
		this.settings = settings;
		this.state = { ...state, rows: state.rows.map((r) => ({ ...r, returnRate: rowReturnRate(r, settings) })) };
		void this.#followCharacter().catch((error) => console.error('The crafting settings could not be read:', error));
	}

	/**
	 * The settings are the active character's: settings a tab kept under the old key move there once (unless
	 * the character has its own), and the planner follows the character's settings from then on.
	 */
	async #followCharacter(): Promise<void> {
		const data = characterData();
		await data.load();
		const old = readTabJson<unknown>(SETTINGS_KEY, null);
		if (old !== null) {
			const moved =
				Object.keys(data.activeSettings).length > 0 || (await data.changeActiveSettings({ ...readSettings(old) }));
			if (moved) removeTabKey(SETTINGS_KEY);
		}
		if (typeof window === 'undefined') {
			this.#adopt(data.activeSettings);
			return;
		}
		$effect.root(() => {
			$effect(() => {
				const stored = data.activeSettings;
				untrack(() => this.#adopt(stored));
			});
		});
	}

	/** Takes the character's stored settings, unless the user changed settings since the page opened and nothing is stored. */
	#adopt(stored: Record<string, unknown>): void {
		if (Object.keys(stored).length === 0 && this.#settingsTouched) return;
		const next = readSettings(stored);
		if (JSON.stringify(next) === JSON.stringify(this.settings)) return;
		this.settings = next;
		this.state = { ...this.state, rows: this.state.rows.map((r) => ({ ...r, returnRate: rowReturnRate(r, next) })) };
	}

	#change(next: Partial<PlannerState>): void {
		this.#touched = true;
		this.state = { ...this.state, ...next };
		if (this.#loaded) this.#save();
	}

	updateSettings(patch: Partial<CraftSettings>): void {
		this.#touched = true;
		this.#settingsTouched = true;
		this.settings = { ...this.settings, ...patch };
		if (STATION_FIELDS.some((k) => k in patch))
			this.#change({ rows: this.state.rows.map((r) => ({ ...r, returnRate: rowReturnRate(r, this.settings) })) });
		if (this.#loaded) this.#saveSettings();
	}

	addRecipes(
		families: readonly FamilyToAdd[],
		filters: { tiers?: readonly number[]; enchants?: readonly number[] }
	): number {
		const { rows, added } = addRecipes(this.state.rows, families, filters, this.settings, Date.now());
		if (added > 0) this.#change({ rows });
		return added;
	}

	updateRow(id: string, patch: Partial<RecipeRow>): void {
		const rows = this.state.rows.map((r) => {
			if (r.id !== id) return r;
			const next = { ...r, ...patch, updatedAt: Date.now() };
			if ('useFocus' in patch || 'dailyBonus' in patch || 'cityBonus' in patch)
				next.returnRate = rowReturnRate(next, this.settings);
			return next;
		});
		this.#change({ rows });
	}

	readonly tracker = new PlannerTracker(trackingStore, 'crafting', () => characterStore().activeCharacterId);

	/** The saved set the list was loaded from or last saved as, of the active character. */
	get activeSetId(): string | null {
		return this.tracker.templateId;
	}
	set activeSetId(id: string | null) {
		this.tracker.track({ templateId: id });
	}

	/** The active character's launched batch that the Tracking tab follows. */
	get trackedLaunchId(): string | null {
		return this.tracker.launchedId;
	}
	set trackedLaunchId(id: string | null) {
		this.tracker.track({ launchedId: id });
	}

	setContent() {
		return craftingSetContent(this.state, this.settings);
	}

	/** Loads a saved set: its settings, its rows and markets; prices already synced are applied again. */
	applySet(set: SavedSetView): void {
		const { state, settings } = loadCraftingSet(this.state, set, readPlannerState);
		this.settings = settings;
		this.#change(state);
		if (this.prices.lastSync > 0) this.#applyMarket();
	}

	/**
	 * Opens a batch in progress: its rows (all marked to craft) become the list with the prices it kept, and
	 * the Tracking tab follows it. The craft settings stay the character's.
	 */
	loadLaunched(launch: LaunchedCraft): void {
		const kept = readPlannerState({ recipes: launch.rows.map((r) => ({ ...r, craft: true })), ...launch.prices });
		this.#change({
			rows: kept.rows.map((r) => ({ ...r, returnRate: rowReturnRate(r, this.settings) })),
			resourcePrices: { ...this.state.resourcePrices, ...kept.resourcePrices },
			journalPrices: { ...this.state.journalPrices, ...kept.journalPrices }
		});
		this.trackedLaunchId = launch.id;
	}

	/** With the apply-daily-bonus setting on, writes today's bonus into the rows and sub-crafts that differ. */
	takeDailyBonus(bonusOf: (itemId: string) => number): void {
		if (!this.settings.applyDailyBonus) return;
		const next = withDailyBonus(this.state, this.settings, bonusOf);
		if (next) this.#change(next);
	}

	setAllCraft(craft: boolean): void {
		this.#change({ rows: this.state.rows.map((r) => ({ ...r, craft })) });
	}

	removeRow(id: string): void {
		this.#change({ rows: this.state.rows.filter((r) => r.id !== id) });
	}

	clearRows(): void {
		this.#change({ rows: [] });
	}

	setResourcePrice(id: string, patch: Partial<ResourcePrice>): void {
		const current = this.state.resourcePrices[id] ?? defaultResourcePrice(id);
		const next = { ...current, ...patch };
		if (('buyCity' in patch || 'buyType' in patch) && this.prices.lastSync > 0)
			next.manual = this.#market(id, next.buyCity, next.buyType) || next.manual;
		this.#change({ resourcePrices: { ...this.state.resourcePrices, [id]: next } });
	}

	setJournalPrice(id: string, patch: Partial<JournalPrice>): void {
		const current = this.state.journalPrices[id] ?? defaultJournalPrice();
		const next = { ...current, ...patch };
		if (this.prices.lastSync > 0) {
			if ('emptyCity' in patch || 'emptyType' in patch)
				next.empty = this.#market(`${id}_EMPTY`, next.emptyCity, next.emptyType) || next.empty;
			if ('fullCity' in patch || 'fullType' in patch)
				next.full = this.#market(`${id}_FULL`, next.fullCity, next.fullType) || next.full;
		}
		this.#change({ journalPrices: { ...this.state.journalPrices, [id]: next } });
	}

	setFoodPrice(type: FoodType, patch: Partial<FoodPrice>): void {
		const current = this.state.foodPrices[type] ?? defaultFoodPrice();
		this.#change({ foodPrices: { ...this.state.foodPrices, [type]: { ...current, ...patch } } });
	}

	setCrafted(id: string, on: boolean): void {
		const next = { ...this.state.craftedResources };
		if (on) next[id] = next[id] ?? { ...SUB_CRAFT_DEFAULTS };
		else delete next[id];
		this.#change({ craftedResources: next });
	}

	updateCrafted(id: string, patch: Partial<SubCraftSettings>): void {
		const current = this.state.craftedResources[id];
		if (!current) return;
		this.#change({ craftedResources: { ...this.state.craftedResources, [id]: { ...current, ...patch } } });
	}

	setIncludeUpgrade(on: boolean): void {
		this.#change({ includeUpgrade: on });
	}

	#market(id: string, city: string, type: string): number {
		return this.prices.select(id, city, type as PriceKind);
	}

	/** The market ids the plan prices: every material, every row item, both journal states and the meals. */
	priceIds(): string[] {
		const ids = new Set<string>();
		for (const m of this.plan.materials) ids.add(m.uniqueName);
		for (const r of this.plan.rows) {
			ids.add(r.marketId);
			if (r.journal) [r.journal.emptyId, r.journal.fullId].forEach((j) => ids.add(j));
		}
		for (const meal of Object.values(FAVOURITE_MEALS)) ids.add(meal.id);
		ids.add(qualityFoodPoints(this.settings.qualityFood).id);
		return [...ids];
	}

	/** Syncs the market prices, then sets every price that the market has for the entry's own city and type. */
	async sync(): Promise<void> {
		await this.prices.sync(this.priceIds(), AVG_DAYS, (host) => {
			this.#keepDailySales(host);
			this.#applyMarket();
		});
	}

	async #loadDailySell(): Promise<void> {
		try {
			const { dailySell } = await marketPriceSettings();
			await dailySell.load();
			this.dailySell = dailySell.value;
			dailySell.onChange(({ value }) => (this.dailySell = value));
		} catch (error) {
			console.warn('The daily-sell setting could not be read:', error);
		}
	}

	#keepDailySales(host: string): void {
		const ids = [...new Set(this.plan.rows.map((r) => r.marketId))];
		this.dailySales = { host, sales: salesFromHistories(this.prices.histories, ids, this.dailySell.qualities), ids };
		writeTabJson(DAILY_SALES_KEY, this.dailySales);
	}

	/** What a row's item sells a day; null until its sales are known for the current region. */
	dailySellOf(view: RowView): number | null {
		const cache = this.dailySales;
		if (!cache || cache.host !== regionHost(region.current) || !cache.ids.includes(view.marketId)) return null;
		return dailySellOf(cache.sales, view.marketId, view.row.sellCity, this.dailySell);
	}

	/**
	 * Takes the quotes seen live in the game for every resource, row item, journal and meal whose price is a
	 * sell or buy order of its own city, stamps each quote's time and answers how many it took.
	 */
	applyLiveQuotes(quoteOf: QuoteLookup): number {
		let count = 0;
		const seen = (id: string, city: string, type: string): number | null => {
			if (type !== 'Sell Order' && type !== 'Buy Order') return null;
			const quote = quoteOf(id, city, type);
			if (!quote || !(quote.price > 0)) return null;
			this.prices.stamp(id, city, quote.at);
			count++;
			return quote.price;
		};
		const s = this.state;
		const resourcePrices = { ...s.resourcePrices };
		for (const m of this.plan.materials) {
			const p = resourcePrices[m.uniqueName] ?? defaultResourcePrice(m.uniqueName);
			const price = seen(m.uniqueName, p.buyCity, p.buyType);
			if (price !== null) resourcePrices[m.uniqueName] = { ...p, manual: price };
		}
		const journalPrices = { ...s.journalPrices };
		for (const r of this.plan.rows) {
			if (!r.journal) continue;
			const p = journalPrices[r.journal.id] ?? defaultJournalPrice();
			const empty = seen(r.journal.emptyId, p.emptyCity, p.emptyType);
			const full = seen(r.journal.fullId, p.fullCity, p.fullType);
			if (empty !== null || full !== null)
				journalPrices[r.journal.id] = { ...p, empty: empty ?? p.empty, full: full ?? p.full };
		}
		const foodPrices = { ...s.foodPrices };
		const meals: [FoodType, string][] = [
			...Object.entries(FAVOURITE_MEALS).map(([type, meal]) => [type as FoodType, meal.id] as [FoodType, string]),
			['QUALITY', qualityFoodPoints(this.settings.qualityFood).id]
		];
		for (const [type, id] of meals) {
			const p = foodPrices[type] ?? defaultFoodPrice();
			const price = seen(id, p.city, p.buyType);
			if (price !== null) foodPrices[type] = { ...p, price };
		}
		const byRow = new Map(this.plan.rows.map((r) => [r.row.id, r]));
		const rows = s.rows.map((row) => {
			const view = byRow.get(row.id);
			const price = view ? seen(view.marketId, row.sellCity, row.sellType) : null;
			return price === null ? row : { ...row, manualSell: price };
		});
		if (count > 0) this.#change({ rows, resourcePrices, journalPrices, foodPrices });
		return count;
	}

	#applyMarket(): void {
		const take = (id: string, city: string, type: string, current: number) => {
			const p = this.#market(id, city, type);
			return p > 0 ? p : current;
		};
		const s = this.state;
		const resourcePrices = { ...s.resourcePrices };
		for (const m of this.plan.materials) {
			const p = resourcePrices[m.uniqueName] ?? defaultResourcePrice(m.uniqueName);
			resourcePrices[m.uniqueName] = { ...p, manual: take(m.uniqueName, p.buyCity, p.buyType, p.manual) };
		}
		const journalPrices = { ...s.journalPrices };
		const byRow = new Map(this.plan.rows.map((r) => [r.row.id, r]));
		for (const r of this.plan.rows) {
			if (!r.journal) continue;
			const p = journalPrices[r.journal.id] ?? defaultJournalPrice();
			journalPrices[r.journal.id] = {
				...p,
				empty: take(r.journal.emptyId, p.emptyCity, p.emptyType, p.empty),
				full: take(r.journal.fullId, p.fullCity, p.fullType, p.full)
			};
		}
		const foodPrices = { ...s.foodPrices };
		for (const [type, meal] of Object.entries(FAVOURITE_MEALS)) {
			const p = foodPrices[type as FoodType] ?? defaultFoodPrice();
			foodPrices[type as FoodType] = { ...p, price: take(meal.id, p.city, p.buyType, p.price) };
		}
		const quality = foodPrices.QUALITY ?? defaultFoodPrice();
		foodPrices.QUALITY = {
			...quality,
			price: take(qualityFoodPoints(this.settings.qualityFood).id, quality.city, quality.buyType, quality.price)
		};
		const rows = s.rows.map((row) => {
			const view = byRow.get(row.id);
			return view ? { ...row, manualSell: take(view.marketId, row.sellCity, row.sellType, row.manualSell) } : row;
		});
		this.#change({ rows, resourcePrices, journalPrices, foodPrices });
	}

	/** Fills the request's budget from the rows, sized by their daily sales at their sell city; marks the picks. */
	applyOptimizer(request: CraftingRequest): { picked: number; unused: number } {
		const result = optimizeCrafting(
			this.plan.rows,
			this.state,
			this.settings,
			request,
			(view) => this.dailySellOf(view) ?? 0,
			this.levelOf
		);
		const rows = this.state.rows.map((row) => {
			const pick = result.picks.get(row.id);
			if (!pick) return row.craft ? { ...row, craft: false } : row;
			const next = { ...row, craft: true, qty: pick.qty, useFocus: pick.useFocus, updatedAt: Date.now() };
			return { ...next, returnRate: rowReturnRate(next, this.settings) };
		});
		this.#change({ rows });
		return { picked: result.picks.size, unused: result.unused };
	}

	/** The families of the add dialog in the item language. */
	menu() {
		return shopCategoryMenu();
	}
}

export const craftingPlanner = new CraftingPlanner();
