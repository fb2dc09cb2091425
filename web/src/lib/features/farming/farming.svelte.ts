/**
 * The farming planner's store: the row states of every seed and animal (kept for the page's lifetime), the
 * settings, and the farm list, which is stored.
 */
import { readTabJson, writeTabJson } from '$lib/platform/storage/tab-store';
import type { SavedSetView } from '$lib/domain/account/character-data.svelte';
import { characterData, characterStore } from '$lib/domain/account/shared-collections.svelte';
import { createPriceSync, type PriceSync } from '$lib/domain/markets/market-data';
import type { PriceKind } from '$lib/domain/markets/prices';
import { focusFactorOf, launchRecord, mayFinish, type LaunchedCraft } from '$lib/domain/production';
import { debounce } from '$lib/platform/storage';
import { launches, DEFAULT_CHARACTER } from '$lib/domain/planner/launches.svelte';
import { specLevels } from '$lib/domain/specializations/levels.svelte';
import type { FarmSite } from '$lib/domain/islands/farm-sites';
import { siteBonusRule } from '$lib/domain/farming/recheck';
import { farmLaunchParts, loadLaunchedFarm } from './launch';
import { farmPicks, type FarmRequest } from './optimizer';
import { priceIdsOf, withMarketPrices } from '$lib/domain/farming/pricing';
import { farmSetContent, loadFarmSet } from '$lib/domain/farming/sets';
import {
	addEntries,
	animalKey,
	plotSizeOf,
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
	seedOf,
	seedsOf,
	type AnimalKind,
	type AnimalPrice,
	type AnimalRow,
	type AnimalView,
	type CityBonusRule,
	type CountMode,
	type CropPrice,
	type CropRow,
	type CropView,
	type FarmGroup,
	type FarmList,
	type FarmSettings,
	type FarmState,
	type RowContext
} from '$lib/domain/farming/plan';

export const FARMING_KEY = 'tq-manager:farming';

export class FarmingPlanner {
	state = $state.raw<FarmState>({ crops: {}, animals: {}, settings: FARM_DEFAULTS, matPrices: {}, foodPrices: {} });
	list = $state.raw<FarmList>(EMPTY_FARM_LIST);
	group = $state<FarmGroup>('farm');
	/** In island mode: which bases the island's city boosts (null: each row's own switch). */
	cityBonus = $state.raw<CityBonusRule | null>(null);
	/** The island the page plans, in island mode. */
	island = $state.raw<FarmSite | null>(null);
	/** The saved set the list was loaded from or last saved as. */
	activeSetId = $state<string | null>(null);
	/** The focus a farming action still costs after the active character's specialization levels. */
	readonly focusFactorOf = (itemId: string) => focusFactorOf(itemId, specLevels.levelOf);
	readonly context: RowContext = $derived({ focusFactorOf: this.focusFactorOf, cityBonus: this.cityBonus });
	readonly rows = $derived.by((): (CropView | AnimalView)[] =>
		isSeedGroup(this.group)
			? seedsOf(this.group).map((s) => cropView(this.state, s, this.context))
			: animalsOf(this.group).map((a) => animalView(this.state, a, this.context))
	);
	readonly listViews = $derived(
		this.list.entries.filter((e) => e.use).flatMap((e) => this.#viewOf(e.group, e.id) ?? [])
	);
	readonly summary = $derived(farmSummary(this.listViews));
	readonly prices: PriceSync = createPriceSync({ failedKey: 'farming.errors.syncFailed', cacheFirst: true });
	#loaded = false;
	#touched = false;
	readonly #save = debounce(() => writeTabJson(FARMING_KEY, this.list), 250);

	load(): void {
		if (this.#loaded) return;
		this.#loaded = true;
		if (!this.#touched) this.list = readFarmList(readTabJson<unknown>(FARMING_KEY, null));
		// The launch the list remembers is reattached only for the character that launched it.
		void characterStore()
			.load()
			.then(() => {
				const launch = this.list.launch;
				if (launch && launch.characterId !== characterStore().activeCharacterId)
					this.list = { ...this.list, launch: null, progress: { have: {}, made: {} } };
			})
			.catch((error) => console.warn('The characters could not be read:', error));
	}

	#viewOf(group: FarmGroup, id: string): CropView | AnimalView | null {
		if (isSeedGroup(group)) {
			const seed = seedOf(id);
			return seed ? cropView(this.state, seed, this.context) : null;
		}
		const animal = animalsOf(group).find((a) => a.babyId === id);
		return animal ? animalView(this.state, animal, this.context) : null;
	}

	#cropRow(seedId: string): CropRow {
		const seed = seedOf(seedId);
		return this.state.crops[seedId] ?? cropRowDefaults(seed ?? seedsOf('farm')[0]);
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
		this.#setState({
			crops: { ...this.state.crops, [seedId]: { ...row, ...patch, qty, price: { ...row.price, ...patch.price } } }
		});
	}

	updateAnimal(
		kind: AnimalKind,
		babyId: string,
		patch: Partial<Omit<AnimalRow, 'price'>> & { price?: Partial<AnimalPrice> }
	): void {
		const row = this.#animalRow(kind, babyId);
		if (!row) return;
		const count =
			patch.count === undefined ? row.count : Math.max(0, Math.round(Number.isFinite(patch.count) ? patch.count : 0));
		const dailyBonus =
			patch.dailyBonus === undefined ? row.dailyBonus : Math.min(20, Math.max(0, Math.round(patch.dailyBonus)));
		this.#setState({
			animals: {
				...this.state.animals,
				[animalKey(kind, babyId)]: { ...row, ...patch, count, dailyBonus, price: { ...row.price, ...patch.price } }
			}
		});
	}

	/** Applies one field of a row to every row of the active group. */
	propagateField(field: 'focus' | 'cityBonus' | 'craftFocus', value: boolean): void {
		if (isSeedGroup(this.group))
			for (const s of seedsOf(this.group))
				this.updateCrop(s.seedId, { [field === 'craftFocus' ? 'focus' : field]: value });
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
		this.#changeList({
			...this.list,
			entries: this.list.entries.map((e) =>
				e.group === group && e.id === id ? { ...e, use, updatedAt: Date.now() } : e
			)
		});
	}

	entryView(group: FarmGroup, id: string): CropView | AnimalView | null {
		return this.#viewOf(group, id);
	}

	get groupsInList(): FarmGroup[] {
		return [...new Set(this.list.entries.map((e) => e.group))];
	}

	/** Adds every seed or animal of the groups, of the given tiers only when some are given. */
	addGroups(groups: readonly FarmGroup[], tiers: readonly number[] = []): void {
		const wanted = (tier: number) => tiers.length === 0 || tiers.includes(tier);
		this.addEntries(
			groups.flatMap((g): { group: FarmGroup; id: string }[] =>
				isSeedGroup(g)
					? seedsOf(g).flatMap((s) => (wanted(s.tier) ? [{ group: g, id: s.seedId }] : []))
					: animalsOf(g).flatMap((a) => (wanted(a.tier) ? [{ group: g, id: a.babyId }] : []))
			)
		);
	}

	setUseForGroup(group: FarmGroup, use: boolean): void {
		this.#changeList({
			...this.list,
			entries: this.list.entries.map((e) => (e.group === group ? { ...e, use, updatedAt: Date.now() } : e))
		});
	}

	// ---- the optimizer ----

	/** What the markets sell a day of an item in a city, as last synced. */
	dailySalesOf(id: string, city: string): number {
		return this.prices.dailyQty(id, city);
	}

	/** Fills the request's budget from the listed entries: the picks get their quantity (and focus in mode `focus`) and are used, the others not. */
	applyOptimizer(request: FarmRequest): number {
		const picks = farmPicks(this.state, this.list.entries, request, this.context, (id, city) =>
			this.dailySalesOf(id, city)
		);
		for (const p of picks) {
			if (isSeedGroup(p.group)) this.updateCrop(p.id, { qty: p.qty * plotSizeOf(p.group), focus: p.focus });
			else this.updateAnimal(p.group, p.id, { count: p.qty, focus: p.focus });
		}
		const picked = new Set(picks.map((p) => `${p.group}:${p.id}`));
		const now = Date.now();
		this.#changeList({
			...this.list,
			entries: this.list.entries.map((e) => ({ ...e, use: picked.has(`${e.group}:${e.id}`), updatedAt: now }))
		});
		return picks.length;
	}

	// ---- the launched batch ----

	get progress(): FarmList['progress'] {
		return this.list.progress;
	}

	/** The batch the list tracks, while it is in progress. */
	get launched(): LaunchedCraft | null {
		const id = this.list.launch?.id;
		return id ? (launches.inProgress.find((l) => l.id === id) ?? null) : null;
	}

	#record(name: string) {
		const { input, options } = farmLaunchParts(this.state, this.list.entries, this.context);
		return launchRecord(
			{ ...input, id: crypto.randomUUID(), characterId: DEFAULT_CHARACTER, name, now: Date.now() },
			options
		);
	}

	/** Freezes the used entries into a launched batch and tracks it; null when no entry is used. */
	async startLaunch(name: string): Promise<string | null> {
		const record = this.#record(name);
		if (record.rows.length === 0) return null;
		const id = await launches.start(record);
		this.#changeList({
			...this.list,
			progress: { have: {}, made: {} },
			launch: { characterId: characterStore().activeCharacterId, id }
		});
		return id;
	}

	/** Writes the list as it is now into the tracked batch (its rows, prices, settings and summary). */
	async updateLaunch(): Promise<boolean> {
		const launch = this.launched;
		if (!launch) return false;
		const { rows, prices, settings, summary } = this.#record(launch.name);
		return characterData().updateLaunchedCraft(launch.id, { rows, prices, settings, summary });
	}

	/** Loads a launched batch into the list and keeps tracking it. */
	loadLaunched(launch: LaunchedCraft): void {
		const { state, entries } = loadLaunchedFarm(this.state, launch, Date.now());
		this.#setState(state);
		this.#changeList({
			entries,
			progress: { have: { ...launch.progress.have }, made: { ...launch.progress.made } },
			launch: { characterId: characterStore().activeCharacterId, id: launch.id }
		});
	}

	/** Counts what was made (by row key) or is at hand; kept with the list and in the tracked batch. */
	setProgress(side: 'made' | 'have', key: string, value: number): void {
		const count = Math.max(0, Math.round(Number.isFinite(value) ? value : 0));
		this.#changeList({
			...this.list,
			progress: { ...this.list.progress, [side]: { ...this.list.progress[side], [key]: count } }
		});
		const launch = this.launched;
		if (launch) void launches.setProgress(launch.id, side, key, count);
	}

	/** Finishes the tracked batch through the one finishing rule; the list forgets it once finished. */
	async finishLaunch(): Promise<boolean> {
		const launch = this.launched;
		if (!launch || !mayFinish(launch) || !(await launches.finish(launch.id))) return false;
		this.#changeList({ ...this.list, progress: { have: {}, made: {} }, launch: null });
		return true;
	}

	// ---- saved sets ----

	templateContent() {
		return farmSetContent(this.state, this.list.entries, this.context);
	}

	/** Loads a saved set: its rows, settings and markets; prices already synced are laid over it again. */
	loadSet(set: Pick<SavedSetView, 'recipes' | 'settings'>): void {
		const { state, entries } = loadFarmSet(this.state, set, Date.now());
		this.#setState(state);
		this.#changeList({ ...this.list, entries });
		if (this.prices.lastSync > 0) this.reapplyListedPrices();
	}

	// ---- island mode ----

	/** Every row's city bonus follows the rule (null: back to each row's own switch). */
	setCityBonusRule(rule: CityBonusRule | null): void {
		this.cityBonus = rule;
	}

	/** Plans the island: the city bonus follows its city; null leaves island mode. */
	setIsland(site: FarmSite | null): void {
		this.island = site;
		this.setCityBonusRule(site ? siteBonusRule(site) : null);
	}

	// ---- prices ----

	async syncPrices(groups: readonly FarmGroup[] = [this.group]): Promise<void> {
		await this.prices.sync(priceIdsOf(groups), this.state.settings.avgDays, () => this.reapplyPrices(groups));
	}

	/** Lays the synced prices over the rows of the groups: each record takes its city's and type's price when positive. */
	reapplyPrices(groups: readonly FarmGroup[] = [this.group]): void {
		this.state = withMarketPrices(this.state, groups, (id, city, type) =>
			this.prices.select(id, city, type as PriceKind)
		);
	}

	syncListedPrices(): Promise<void> {
		return this.syncPrices(this.groupsInList);
	}

	reapplyListedPrices(): void {
		this.reapplyPrices(this.groupsInList);
	}
}

export const farmingPlanner = new FarmingPlanner();
