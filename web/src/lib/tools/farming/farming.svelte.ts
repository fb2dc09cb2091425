/**
 * The farming planner's store: the row states of every seed and animal (kept for the page's lifetime), the
 * settings, and the farm list, which is stored.
 */
import { readTabJson, writeTabJson } from '$lib/cloud/tab-store';
import { feed as feedTable, seeds as seedTable } from '$lib/game-data/farming';
import { createPriceSync, type PriceSync } from '$lib/market-data';
import type { PriceKind } from '$lib/market-data/prices';
import { WORM_ITEM_ID } from '$lib/production';
import { debounce } from '$lib/storage';
import {
	addEntries,
	animalKey,
	animalKindOf,
	animalRowDefaults,
	animalsOf,
	animalView,
	cropRowDefaults,
	cropView,
	EMPTY_FARM_LIST,
	FARM_DEFAULTS,
	farmSummary,
	isSeedGroup,
	readFarmList,
	seedsOf,
	type AnimalKind,
	type AnimalPrice,
	type AnimalRow,
	type AnimalView,
	type CountMode,
	type CropPrice,
	type CropRow,
	type CropView,
	type FarmGroup,
	type FarmList,
	type FarmSettings,
	type FarmState,
	type SeedGroup
} from './plan';

export const FARMING_KEY = 'tq-manager:farming';

export class FarmingPlanner {
	state = $state.raw<FarmState>({ crops: {}, animals: {}, settings: FARM_DEFAULTS, matPrices: {}, foodPrices: {} });
	list = $state.raw<FarmList>(EMPTY_FARM_LIST);
	group = $state<FarmGroup>('farm');
	readonly rows = $derived.by((): (CropView | AnimalView)[] => (isSeedGroup(this.group) ? seedsOf(this.group).map((s) => cropView(this.state, s)) : animalsOf(this.group).map((a) => animalView(this.state, a))));
	readonly listViews = $derived(this.list.entries.filter((e) => e.use).flatMap((e) => this.#viewOf(e.group, e.id) ?? []));
	readonly summary = $derived(farmSummary(this.listViews));
	readonly prices: PriceSync = createPriceSync({ failedKey: 'farming.errors.syncFailed', cacheFirst: true });
	#loaded = false;
	#touched = false;
	readonly #save = debounce(() => writeTabJson(FARMING_KEY, this.list), 250);

	load(): void {
		if (this.#loaded) return;
		this.#loaded = true;
		if (!this.#touched) this.list = readFarmList(readTabJson<unknown>(FARMING_KEY, null));
	}

	#viewOf(group: FarmGroup, id: string): CropView | AnimalView | null {
		if (isSeedGroup(group)) {
			const seed = seedTable().find((s) => s.seedId === id);
			return seed ? cropView(this.state, seed) : null;
		}
		const animal = animalsOf(group).find((a) => a.babyId === id);
		return animal ? animalView(this.state, animal) : null;
	}

	#cropRow(seedId: string): CropRow {
		const seed = seedTable().find((s) => s.seedId === seedId);
		return this.state.crops[seedId] ?? (seed ? cropRowDefaults(seed) : cropRowDefaults(seedTable()[0]));
	}

	#animalRow(kind: AnimalKind, babyId: string): AnimalRow | null {
		const known = this.state.animals[animalKey(kind, babyId)];
		if (known) return known;
		const animal = animalsOf(kind).find((a) => a.babyId === babyId);
		return animal ? animalRowDefaults(animal) : null;
	}

	#setState(next: Partial<FarmState>): void {
		this.state = { ...this.state, ...next };
	}

	setGroup(group: FarmGroup): void {
		this.group = group;
	}

	updateCrop(seedId: string, patch: Partial<Omit<CropRow, 'price'>> & { price?: Partial<CropPrice> }): void {
		const row = this.#cropRow(seedId);
		const qty = patch.qty === undefined ? row.qty : Math.max(0, Math.round(Number.isFinite(patch.qty) ? patch.qty : 0));
		this.#setState({ crops: { ...this.state.crops, [seedId]: { ...row, ...patch, qty, price: { ...row.price, ...patch.price } } } });
	}

	updateAnimal(kind: AnimalKind, babyId: string, patch: Partial<Omit<AnimalRow, 'price'>> & { price?: Partial<AnimalPrice> }): void {
		const row = this.#animalRow(kind, babyId);
		if (!row) return;
		const count = patch.count === undefined ? row.count : Math.max(0, Math.round(Number.isFinite(patch.count) ? patch.count : 0));
		const dailyBonus = patch.dailyBonus === undefined ? row.dailyBonus : Math.min(20, Math.max(0, Math.round(patch.dailyBonus)));
		this.#setState({ animals: { ...this.state.animals, [animalKey(kind, babyId)]: { ...row, ...patch, count, dailyBonus, price: { ...row.price, ...patch.price } } } });
	}

	/** Applies one field of a row to every row of the active group. */
	propagateField(field: 'focus' | 'cityBonus' | 'craftFocus', value: boolean): void {
		if (isSeedGroup(this.group)) for (const s of seedsOf(this.group)) this.updateCrop(s.seedId, { [field === 'craftFocus' ? 'focus' : field]: value });
		else for (const a of animalsOf(this.group)) this.updateAnimal(this.group, a.babyId, { [field]: value });
	}

	updateSettings(patch: Partial<FarmSettings>): void {
		this.#setState({ settings: { ...this.state.settings, ...patch } });
	}

	setCountMode(group: FarmGroup, mode: CountMode): void {
		this.updateSettings({ countMode: { ...this.state.settings.countMode, [group]: mode } });
	}

	setUseGamePrice(group: FarmGroup, on: boolean): void {
		this.updateSettings({ useGamePrice: { ...this.state.settings.useGamePrice, [group]: on } });
	}

	setMatPrice(id: string, price: number): void {
		this.#setState({ matPrices: { ...this.state.matPrices, [id]: Math.max(0, price) } });
	}

	setFoodPrice(id: string, price: number): void {
		this.#setState({ foodPrices: { ...this.state.foodPrices, [id]: Math.max(0, price) } });
	}

	// ---- the farm list ----

	#changeList(list: FarmList): void {
		this.#touched = true;
		this.list = list;
		if (this.#loaded) this.#save();
	}

	inList(group: FarmGroup, id: string): boolean {
		return this.list.entries.some((e) => e.group === group && e.id === id);
	}

	addEntries(add: readonly { group: FarmGroup; id: string }[]): void {
		this.#changeList(addEntries(this.list, add, Date.now()));
	}

	removeEntry(group: FarmGroup, id: string): void {
		this.#changeList({ ...this.list, entries: this.list.entries.filter((e) => !(e.group === group && e.id === id)) });
	}

	clearEntries(): void {
		this.#changeList({ ...this.list, entries: [] });
	}

	setUse(group: FarmGroup, id: string, use: boolean): void {
		this.#changeList({ ...this.list, entries: this.list.entries.map((e) => (e.group === group && e.id === id ? { ...e, use, updatedAt: Date.now() } : e)) });
	}

	entryView(group: FarmGroup, id: string): CropView | AnimalView | null {
		return this.#viewOf(group, id);
	}

	// ---- prices ----

	#idsOf(groups: readonly FarmGroup[]): string[] {
		const ids = new Set<string>([WORM_ITEM_ID]);
		for (const g of groups) {
			if (isSeedGroup(g)) for (const s of seedsOf(g)) ids.add(s.seedId).add(s.productId);
			else
				for (const a of animalsOf(g)) {
					ids.add(a.babyId).add(a.productId).add(a.favoriteFeedId);
					for (const m of a.mats) ids.add(m.id);
					if (g === 'pasture' || g === 'kennel') for (const f of feedTable(a.foodCategory as 'plants' | 'meat')) ids.add(f.id);
				}
		}
		return [...ids];
	}

	async syncPrices(groups: readonly FarmGroup[] = [this.group]): Promise<void> {
		await this.prices.sync(this.#idsOf(groups), this.state.settings.avgDays, () => this.reapplyPrices(groups));
	}

	/** Lays the synced prices over the rows of the groups: each record takes its city's and type's price when positive. */
	reapplyPrices(groups: readonly FarmGroup[] = [this.group]): void {
		const take = (id: string, city: string, type: string, current: number) => {
			const p = this.prices.select(id, city, type as PriceKind);
			return p > 0 ? p : current;
		};
		const crops = { ...this.state.crops };
		const animals = { ...this.state.animals };
		const matPrices = { ...this.state.matPrices };
		const foodPrices = { ...this.state.foodPrices };
		for (const g of groups) {
			if (isSeedGroup(g)) {
				for (const s of seedsOf(g as SeedGroup)) {
					const row = crops[s.seedId] ?? cropRowDefaults(s);
					const p = row.price;
					crops[s.seedId] = { ...row, price: { ...p, seed: take(s.seedId, p.buyCity, p.buyType, p.seed), product: take(s.productId, p.sellCity, p.sellType, p.product), seedSell: take(s.seedId, p.seedSellCity, p.seedSellType, p.seedSell) } };
				}
			} else {
				for (const a of animalsOf(g)) {
					const key = animalKey(animalKindOf(a), a.babyId);
					const row = animals[key] ?? animalRowDefaults(a);
					const p = row.price;
					animals[key] = { ...row, price: { ...p, baby: take(a.babyId, p.buyCity, p.buyType, p.baby), product: take(a.productId, p.sellCity, p.sellType, p.product), babySell: take(a.babyId, p.babySellCity, p.babySellType, p.babySell), feed: take(p.feedId, p.feedCity, p.feedType, p.feed) } };
					for (const m of a.mats) matPrices[m.id] = take(m.id, p.sellCity, 'Sell Order', matPrices[m.id] ?? 0);
					if (g === 'pasture' || g === 'kennel') for (const f of feedTable(a.foodCategory as 'plants' | 'meat')) foodPrices[f.id] = take(f.id, p.feedCity, p.feedType, foodPrices[f.id] ?? 0);
				}
			}
		}
		const w = this.state.settings.worm;
		this.#setState({ crops, animals, matPrices, foodPrices, settings: { ...this.state.settings, worm: { ...w, price: take(WORM_ITEM_ID, w.city, w.type, w.price) } } });
	}
}

export const farmingPlanner = new FarmingPlanner();
