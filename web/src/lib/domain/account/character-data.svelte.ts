/**
 * What the production tools keep per crafting character: specialization levels, crafting settings and the
 * game journal of each character, and the saved sets of the active one. Each is a synced collection, so it
 * lives on the account while signed in and in the tab otherwise.
 */
import { requestPath } from '$lib/platform/net/path';
import * as v from 'valibot';
import { anyObject, finiteNumber, isPlainObject, plainObject, readOrNull, wholeNumber } from '$lib/platform/schemas';
import { readListPage, readRow, rowData, rowId } from './answers';
import { listAllPages, type CloudClient } from './client';
import type { CharacterStore } from './characters.svelte';
import { newId } from './characters.svelte';
import { LaunchedCrafts, type Side } from './launched-crafts.svelte';
import { SyncedCollection, type CollectionDeps, type Endpoint } from './synced-collection.svelte';
import type { FinishedLaunch, LaunchedCraft } from '$lib/domain/production';

export type Specs = Record<string, number>;
export type CraftSettings = Record<string, unknown>;
export type TemplateKind = 'craft' | 'refine' | 'labor' | 'farm';
export const TEMPLATE_KINDS: readonly TemplateKind[] = ['craft', 'refine', 'farm', 'labor'];

export interface SavedSetView extends SavedSet {
	id: string;
}

const MAX_ENTRIES = 5000;
const ENTRY_ID = /^[A-Za-z0-9_.]{1,160}$/;

/** The highest level of a node: 120 for combat nodes, 100 for the others. */
export const maxLevel = (node: string) => (node.startsWith('COMBAT_') ? 120 : 100);

/** A written level, rounded and clamped into its node's range; 0 means no entry. */
export function clampLevel(node: string, level: number): number {
	if (!Number.isFinite(level)) return 0;
	return Math.min(maxLevel(node), Math.max(0, Math.round(level)));
}

/** Stored levels: whole numbers within their node's range; anything else is dropped. */
export function normalizeSpecs(value: unknown): Specs {
	const specs: Specs = {};
	if (!value || typeof value !== 'object' || Array.isArray(value)) return specs;
	for (const [node, level] of Object.entries(value)) {
		if (typeof level === 'number' && Number.isInteger(level) && level >= 1 && level <= maxLevel(node))
			specs[node] = level;
	}
	return specs;
}

const entryId = v.pipe(v.string(), v.regex(ENTRY_ID));
/** A list of entry ids; a missing one is empty. */
const idList = v.nullish(v.pipe(v.array(entryId), v.maxLength(MAX_ENTRIES)), () => []);
const progressPairs = v.pipe(v.array(v.strictTuple([entryId, wholeNumber])), v.maxLength(MAX_ENTRIES));

/** A journal as stored or as the server sends it (progress as [id, count] pairs, `updatedAt` for `changedAt`). */
const journalSchema = v.pipe(
	anyObject,
	v.transform((raw) => ({ ...raw, changedAt: raw.changedAt ?? raw.updatedAt })),
	v.object({
		seenAt: wholeNumber,
		changedAt: wholeNumber,
		completed: idList,
		steps: idList,
		claimed: idList,
		progress: v.optional(
			v.union([progressPairs, v.pipe(plainObject, v.transform(Object.entries), progressPairs)]),
			() => []
		)
	}),
	v.transform(({ seenAt, changedAt, completed, steps, claimed, progress: pairs }) => {
		const progress: Record<string, number> = {};
		for (const [id, count] of pairs) progress[id] = count;
		return { seenAt, changedAt, completed, steps, claimed, progress };
	})
);
export type Journal = v.InferOutput<typeof journalSchema>;

/** A journal as stored or as the server sends it; null when it breaks a rule. */
export const normalizeJournal = (value: unknown): Journal | null => readOrNull(journalSchema, value);

/** Whether a captured journal is newer than the stored one: a later read, or the same read changed later. */
export const isNewerJournal = (next: Journal, stored: Journal | null) =>
	!stored || next.seenAt > stored.seenAt || (next.seenAt === stored.seenAt && next.changedAt > stored.changedAt);

const savedSetShape = v.object({
	characterId: v.string(),
	kind: v.picklist(TEMPLATE_KINDS),
	name: v.string(),
	createdAt: v.fallback(finiteNumber, 0),
	recipes: v.array(v.unknown()),
	settings: v.exactOptional(plainObject)
});
/** A saved set; settings that are not a map are left out, not a reason to drop the set. */
const savedSetSchema = v.pipe(
	anyObject,
	v.transform(({ settings, ...set }) => (isPlainObject(settings) ? { ...set, settings } : set)),
	savedSetShape
);
export type SavedSet = v.InferOutput<typeof savedSetShape>;

export const normalizeSavedSet = (value: unknown): SavedSet | null => readOrNull(savedSetSchema, value);

/** One row per character at "/characters/{id}/{part}", holding {value}; the list of a scope is that one row. */
function perCharacterValue(part: 'specs' | 'settings'): Endpoint<{ value: unknown }> {
	return {
		async list(client: CloudClient, scope) {
			if (!scope) return [];
			try {
				const row = await client.get(requestPath('characters', scope, part), readRow);
				return [{ ...row, id: scope }];
			} catch (error) {
				if ((error as { code?: string }).code === 'not-found') return [];
				throw error;
			}
		},
		put: (client, id, data, version) =>
			client.put(requestPath('characters', id, part), { value: data.value }, version, readRow).then((a) => a.row),
		remove: (client, id, version) => client.remove(requestPath('characters', id, part), version),
		idOf: rowId,
		dataOf: (row) => ({ value: (row as { value?: unknown }).value })
	};
}

const journalEndpoint: Endpoint<unknown> = {
	async list(client, scope) {
		if (!scope) return [];
		try {
			const row = await client.get(requestPath('characters', scope, 'journal'), readRow);
			return [{ ...row, id: scope }];
		} catch (error) {
			if ((error as { code?: string }).code === 'not-found') return [];
			throw error;
		}
	},
	put: (client, id, data, version) =>
		client.put(requestPath('characters', id, 'journal'), data, version, readRow).then((a) => a.row),
	remove: (client, id, version) => client.remove(requestPath('characters', id, 'journal'), version),
	idOf: rowId,
	dataOf: rowData
};

const templatesEndpoint: Endpoint<unknown> = {
	list: (client, scope) =>
		listAllPages((params) => {
			const query = new URLSearchParams();
			if (scope) query.set('characterId', scope);
			if (params.cursor) query.set('cursor', String(params.cursor));
			const text = query.toString();
			return client.get(`/templates${text ? `?${text}` : ''}`, readListPage);
		}),
	put: (client, id, data, version) =>
		client.put(requestPath('templates', id), data, version, readRow).then((a) => a.row),
	remove: (client, id, version) => client.remove(requestPath('templates', id), version),
	idOf: rowId,
	dataOf: rowData
};

const byNewest = (a: SavedSetView, b: SavedSetView) =>
	b.createdAt - a.createdAt || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0);

export class CharacterData {
	readonly specs: SyncedCollection<{ value: unknown }>;
	readonly settings: SyncedCollection<{ value: unknown }>;
	readonly journal: SyncedCollection<unknown>;
	readonly templatesCollection: SyncedCollection<unknown>;
	readonly launches: LaunchedCrafts;
	readonly #characters: CharacterStore;
	readonly #now: () => number;
	#loading: Promise<void> | null = null;

	constructor(deps: CollectionDeps, characters: CharacterStore, now: () => number = Date.now) {
		this.#characters = characters;
		this.#now = now;
		const active = () => characters.activeCharacterId;
		this.specs = new SyncedCollection(
			'character-specs',
			{ resource: 'character-specs', endpoint: perCharacterValue('specs'), scope: active },
			deps
		);
		this.settings = new SyncedCollection(
			'character-settings',
			{ resource: 'character-settings', endpoint: perCharacterValue('settings'), scope: active },
			deps
		);
		this.journal = new SyncedCollection(
			'character-journal',
			{ resource: 'character-journal', endpoint: journalEndpoint, scope: active },
			deps
		);
		this.templatesCollection = new SyncedCollection(
			'templates',
			{ resource: 'templates', endpoint: templatesEndpoint, scope: active },
			deps
		);
		this.launches = new LaunchedCrafts(deps, active);
		characters.onRemoved((id) => void this.#forgetCharacter(id));
	}

	get #active(): string {
		return this.#characters.activeCharacterId;
	}

	get activeSpecs(): Specs {
		return normalizeSpecs(this.specs.get(this.#active)?.value);
	}

	get activeSettings(): CraftSettings {
		const value = this.settings.get(this.#active)?.value;
		return value && typeof value === 'object' && !Array.isArray(value) ? (value as CraftSettings) : {};
	}

	get activeJournal(): Journal | null {
		return normalizeJournal(this.journal.get(this.#active));
	}

	get specsLoaded() {
		return this.specs.loaded;
	}
	get settingsLoaded() {
		return this.settings.loaded;
	}
	get journalLoaded() {
		return this.journal.loaded;
	}

	/** Every saved set of the active character, newest first. */
	get allTemplates(): SavedSetView[] {
		const active = this.#active;
		const sets: SavedSetView[] = [];
		for (const row of this.templatesCollection.list) {
			const set = normalizeSavedSet(row.data);
			if (set && set.characterId === active) sets.push({ ...set, id: row.id });
		}
		return sets.sort(byNewest);
	}

	templatesOf(kind: TemplateKind): SavedSetView[] {
		return this.allTemplates.filter((set) => set.kind === kind);
	}

	get templates() {
		return this.templatesOf('craft');
	}
	get refineTemplates() {
		return this.templatesOf('refine');
	}
	get laborTemplates() {
		return this.templatesOf('labor');
	}
	get farmTemplates() {
		return this.templatesOf('farm');
	}
	/** The four lists in the order craft, refine, farm, labor. */
	get templateGroups(): { kind: TemplateKind; sets: SavedSetView[] }[] {
		return TEMPLATE_KINDS.map((kind) => ({ kind, sets: this.templatesOf(kind) }));
	}

	load(): Promise<void> {
		this.#loading ??= (async () => {
			await this.#characters.load();
			await Promise.all([
				this.specs.load(),
				this.settings.load(),
				this.templatesCollection.load(),
				this.launches.load()
			]);
		})();
		return this.#loading;
	}

	loadJournal(): Promise<void> {
		return this.journal.load();
	}

	loadFinished(): Promise<void> {
		return this.launches.loadFinished();
	}

	/** The active character's launches in progress, with their progress counters. */
	get launchedCrafts(): LaunchedCraft[] {
		return this.launches.running;
	}
	/** Its finished launches, newest first. */
	get finishedCrafts(): FinishedLaunch[] {
		return this.launches.finishedList;
	}
	get craftsRemoved(): number {
		return this.launches.removed;
	}

	/** Keeps a new launch of the active character; answers its id. */
	addLaunchedCraft(launch: Omit<LaunchedCraft, 'id' | 'characterId'>): Promise<string> {
		return this.launches.add({ ...launch, characterId: this.#active }, newId('lc_', this.#now()));
	}
	updateLaunchedCraft(id: string, change: Parameters<LaunchedCrafts['update']>[1]): Promise<boolean> {
		return this.launches.update(id, change);
	}
	removeLaunchedCraft(id: string): Promise<boolean> {
		return this.launches.remove(id);
	}
	finishLaunchedCraft(id: string): Promise<boolean> {
		return this.launches.finish(id, this.#now());
	}
	setProgress(id: string, side: Side, key: string, count: number): Promise<boolean> {
		return this.launches.setProgress(id, side, key, count);
	}

	setActiveSpec(node: string, level: number | null): Promise<boolean> {
		return this.specs.update(this.#active, (current) => {
			const specs = normalizeSpecs(current?.value);
			const next = level === null ? 0 : clampLevel(node, level);
			if ((specs[node] ?? 0) === next) return undefined;
			if (next === 0) delete specs[node];
			else specs[node] = next;
			return { value: specs };
		});
	}

	setActiveSpecs(levels: Record<string, number>): Promise<boolean> {
		const specs: Specs = {};
		for (const [node, level] of Object.entries(levels)) {
			const clamped = clampLevel(node, level);
			if (clamped > 0) specs[node] = clamped;
		}
		return this.specs.update(this.#active, () => ({ value: specs }));
	}

	changeActiveSettings(set: CraftSettings, remove: string[] = []): Promise<boolean> {
		return this.settings.update(this.#active, (current) => {
			const value = { ...((current?.value as CraftSettings | undefined) ?? {}), ...set };
			for (const key of remove) delete value[key];
			return { value };
		});
	}

	/** Keeps a captured journal unless the stored one is as new or newer. */
	setActiveJournal(journal: Journal): Promise<boolean> {
		return this.journal.update(this.#active, (current) =>
			isNewerJournal(journal, normalizeJournal(current)) ? journal : undefined
		);
	}

	async addSavedSet(
		kind: TemplateKind,
		input: { name: string; recipes: unknown[]; settings?: Record<string, unknown>; createdAt?: number }
	): Promise<string> {
		const id = newId('tpl_', this.#now());
		const set: SavedSet = {
			characterId: this.#active,
			kind,
			name: input.name,
			createdAt: input.createdAt ?? this.#now(),
			recipes: input.recipes
		};
		if (input.settings) set.settings = input.settings;
		await this.templatesCollection.put(id, set);
		return id;
	}

	updateSavedSet(
		id: string,
		change: { name?: string; recipes?: unknown[]; settings?: Record<string, unknown> }
	): Promise<boolean> {
		return this.templatesCollection.update(id, (current) => {
			const set = normalizeSavedSet(current);
			if (!set) return undefined;
			const next = { ...set };
			if (change.name !== undefined) next.name = change.name;
			if (change.recipes !== undefined) next.recipes = change.recipes;
			if (change.settings !== undefined) next.settings = change.settings;
			return next;
		});
	}

	/** A blank name keeps the old one. */
	renameSavedSet(id: string, name: string): Promise<boolean> {
		const trimmed = name.trim();
		return trimmed ? this.updateSavedSet(id, { name: trimmed }) : Promise.resolve(false);
	}

	removeSavedSet(id: string): Promise<boolean> {
		return this.templatesCollection.remove(id);
	}

	/** A removed character takes its specializations, settings, journal, saved sets and launches with it. */
	async #forgetCharacter(id: string): Promise<void> {
		const sets = this.templatesCollection.list
			.filter((row) => normalizeSavedSet(row.data)?.characterId === id)
			.map((row) => row.id);
		await Promise.all([
			this.specs.remove(id),
			this.settings.remove(id),
			this.journal.remove(id),
			...sets.map((set) => this.templatesCollection.remove(set)),
			this.launches.forgetCharacter(id)
		]).catch((error) => console.error('Forgetting the removed character failed:', error));
	}
}
