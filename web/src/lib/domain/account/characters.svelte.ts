/**
 * The account's crafter characters and which one is active. The main character ("main") is listed as a
 * placeholder until the account has its own row, so there is always one character to work for.
 */
import { requestPath } from '$lib/platform/net/path';
import * as v from 'valibot';
import { finiteNumber, lenientObject, readOrNull } from '$lib/platform/schemas';
import { readListPage, readRow, rowId } from './answers';
import { listAllPages, type CloudClient } from './client';
import type { Setting } from './settings.svelte';
import { SyncedCollection, type CollectionDeps, type Endpoint } from './synced-collection.svelte';

export const MAIN_CHARACTER_ID = 'main';
export const MAIN_PLACEHOLDER_NAME = 'MasterCrafter';
export const DEFAULT_CHARACTER_NAME = 'Crafter';

export interface Character {
	id: string;
	name: string;
	guild: string;
	createdAt: number;
}

/** A stored character: a name (trimmed, not empty), a guild when it has one, and when it was made (0 unknown). */
const characterSchema = v.pipe(
	v.object({
		name: v.pipe(v.string(), v.trim(), v.nonEmpty()),
		guild: v.fallback(v.pipe(v.string(), v.trim()), ''),
		createdAt: v.fallback(finiteNumber, 0)
	}),
	v.transform(({ name, guild, createdAt }): { name: string; guild?: string; createdAt: number } =>
		guild ? { name, guild, createdAt } : { name, createdAt }
	)
);
export type CharacterData = v.InferOutput<typeof characterSchema>;

/** A stored character, or null when it has no name. */
export const normalizeCharacter = (data: unknown): CharacterData | null => readOrNull(characterSchema, data);

/**
 * A character as the account keeps it: its three fields, the rest of the row left out. A field of the wrong
 * type reads as missing does (no name, no guild, made at 0), so the row stays in the collection, where
 * `normalizeCharacter` hides a nameless one as it always did, and a later write carries sound fields.
 */
const characterRowSchema = lenientObject({
	name: v.fallback(v.string(), ''),
	guild: v.fallback(v.optional(v.string()), undefined),
	createdAt: v.fallback(finiteNumber, 0)
});

export const charactersEndpoint: Endpoint<CharacterData> = {
	list: (client: CloudClient) =>
		listAllPages((params) =>
			client.get(
				`/characters${params.cursor ? `?cursor=${encodeURIComponent(String(params.cursor))}` : ''}`,
				readListPage
			)
		),
	put: (client, id, data, version) =>
		client.put(requestPath('characters', id), data, version, readRow).then((a) => a.row),
	remove: (client, id, version) => client.remove(requestPath('characters', id), version),
	idOf: rowId,
	dataOf: (row) => v.parse(characterRowSchema, row)
};

/** New ids: a prefix, the time in base 36, "_" and five random base-36 characters. */
export function newId(prefix: string, now = Date.now(), random: () => number = Math.random): string {
	let tail = '';
	for (let i = 0; i < 5; i++) tail += Math.floor(random() * 36).toString(36);
	return `${prefix}${now.toString(36)}_${tail}`;
}

const nameKey = (name: string) => name.trim().toLowerCase();

export class CharacterStore {
	readonly collection: SyncedCollection<CharacterData>;
	readonly #active: Setting<string>;
	readonly #now: () => number;
	#removed = new Set<(id: string) => void>();

	constructor(deps: CollectionDeps, active: Setting<string>, now: () => number = Date.now) {
		this.collection = new SyncedCollection(
			'characters',
			{ resource: 'characters', endpoint: charactersEndpoint },
			deps
		);
		this.#active = active;
		this.#now = now;
	}

	/** Sorted by creation time, then id, with the main placeholder first while the account has no main row. */
	get characters(): Character[] {
		const list: Character[] = [];
		for (const row of this.collection.list) {
			const data = normalizeCharacter(row.data);
			if (data) list.push({ id: row.id, name: data.name, guild: data.guild ?? '', createdAt: data.createdAt });
		}
		list.sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
		if (!list.some((c) => c.id === MAIN_CHARACTER_ID))
			list.unshift({ id: MAIN_CHARACTER_ID, name: MAIN_PLACEHOLDER_NAME, guild: '', createdAt: 0 });
		return list;
	}

	get activeCharacterId(): string {
		const wanted = this.#active.value;
		const list = this.characters;
		return list.some((c) => c.id === wanted) ? wanted : list[0].id;
	}

	get activeCharacter(): Character {
		const id = this.activeCharacterId;
		return this.characters.find((c) => c.id === id)!;
	}

	get loaded(): boolean {
		return this.collection.loaded;
	}

	get mainIsPlaceholder(): boolean {
		return !this.collection.list.some((row) => row.id === MAIN_CHARACTER_ID && normalizeCharacter(row.data));
	}

	removable(id: string): boolean {
		return id !== MAIN_CHARACTER_ID && this.characters.some((c) => c.id === id);
	}

	async load(): Promise<void> {
		await Promise.all([this.collection.load(), this.#active.load()]);
	}

	setActiveCharacter(id: string): Promise<boolean> {
		return this.#active.set(id);
	}

	async addCharacter(name: string): Promise<string> {
		const id = newId('char_', this.#now());
		const previous = this.activeCharacterId;
		const created = this.collection.put(id, { name: name.trim() || DEFAULT_CHARACTER_NAME, createdAt: this.#now() });
		void this.setActiveCharacter(id);
		if (!(await created) && this.activeCharacterId === id) await this.setActiveCharacter(previous);
		return id;
	}

	renameCharacter(id: string, name: string): Promise<boolean> {
		const trimmed = name.trim();
		if (!trimmed) return Promise.resolve(false);
		return this.collection.update(id, (current) => {
			const data =
				normalizeCharacter(current) ??
				(id === MAIN_CHARACTER_ID ? { name: MAIN_PLACEHOLDER_NAME, createdAt: 0 } : null);
			if (!data || data.name === trimmed) return undefined;
			return { ...data, name: trimmed };
		});
	}

	/** A character seen in the game: the one of that name, else the main placeholder, else a new one; made active. */
	async adoptGameCharacter(seen: { name: string; guild?: string | null }): Promise<string> {
		const name = seen.name.trim();
		const guild = (seen.guild ?? '').trim();
		if (!name) return this.activeCharacterId;
		const match = this.characters.find(
			(c) => nameKey(c.name) === nameKey(name) && !(c.id === MAIN_CHARACTER_ID && this.mainIsPlaceholder)
		);
		const id = match?.id ?? (this.mainIsPlaceholder ? MAIN_CHARACTER_ID : newId('char_', this.#now()));
		const createdAt = match?.createdAt ?? (id === MAIN_CHARACTER_ID ? 0 : this.#now());
		const data: CharacterData = guild ? { name, guild, createdAt } : { name, createdAt };
		await this.collection.update(id, (current) => {
			const old = normalizeCharacter(current);
			return old && old.name === name && (old.guild ?? '') === guild ? undefined : data;
		});
		await this.setActiveCharacter(id);
		return id;
	}

	async removeCharacter(id: string): Promise<boolean> {
		if (!this.removable(id)) return false;
		const removed = await this.collection.remove(id);
		if (removed) for (const listener of [...this.#removed]) listener(id);
		return removed;
	}

	onRemoved(listener: (id: string) => void): () => void {
		this.#removed.add(listener);
		return () => this.#removed.delete(listener);
	}
}
