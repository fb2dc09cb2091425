import { describe, expect, it } from 'vitest';
import type { LaunchedCraft } from '$lib/domain/production';
import { CharacterData } from './character-data.svelte';
import { CharacterStore, MAIN_CHARACTER_ID } from './characters.svelte';
import type { CloudClient } from './client';
import { COUNTERS_KEY, LaunchedCrafts, readCounters } from './launched-crafts.svelte';
import { localSource } from './local-source';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { createSettingsCollection, settingOf } from './settings.svelte';
import type { CollectionDeps, SourceView } from './synced-collection.svelte';
import { useTabStorage } from '$lib/platform/storage/tab-store';

function launch(rows: { id: string; qty: number; profit?: number }[]): Omit<LaunchedCraft, 'id' | 'characterId'> {
	return {
		kind: 'crafting',
		name: 'Craft batch',
		createdAt: 10,
		rows,
		prices: {},
		settings: {},
		summary: { craftCount: rows.length, profit: 900, cost: 300, focus: 0 },
		progress: { made: {}, have: {} },
		finishedAt: null
	};
}

async function tabData(storage = memoryStorage()) {
	useTabStorage(() => storage);
	const deps: CollectionDeps = { client: null, source: localSource() };
	let now = 1000;
	const characters = new CharacterStore(
		deps,
		settingOf(createSettingsCollection(deps), 'active-character', { fallback: MAIN_CHARACTER_ID }),
		() => ++now
	);
	const data = new CharacterData(deps, characters, () => ++now);
	await data.load();
	return { data, storage };
}

describe('launched crafts in the per-character data', () => {
	it('keeps the counters of a launch in the tab, and finishing archives what was made', async () => {
		const { data, storage } = await tabData();
		const id = await data.addLaunchedCraft(
			launch([
				{ id: 'r1', qty: 10, profit: 500 },
				{ id: 'r2', qty: 0 }
			])
		);
		await data.setProgress(id, 'made', 'r1', 15.4);
		await data.setProgress(id, 'have', 'T4_PLANKS', 3);
		await data.setProgress(id, 'have', 'T4_PLANKS', 0);
		expect(data.launchedCrafts[0]).toMatchObject({
			id,
			characterId: MAIN_CHARACTER_ID,
			progress: { made: { r1: 15 }, have: {} }
		});
		// A new page reads the same counters back from the tab.
		const again = await tabData(storage);
		expect(again.data.launchedCrafts[0].progress.made).toEqual({ r1: 15 });
		expect(await again.data.finishLaunchedCraft(id)).toBe(true);
		expect(again.data.launchedCrafts).toEqual([]);
		// Row 1 is clamped to its target of 10 with its full figures; row 2 (qty 0) has a target of 1 and nothing
		// made, so the batch realises row 1's profit only, not the whole expected 900.
		expect(again.data.finishedCrafts.map((f) => [f.id, f.items, f.profit])).toEqual([
			[
				id,
				[
					{ id: 'r1', made: 10, profit: 500 },
					{ id: 'r2', made: 0 }
				],
				500
			]
		]);
		expect(JSON.parse(storage.getItem(COUNTERS_KEY) ?? '{}')).toEqual({});
		await again.data.removeLaunchedCraft(id);
		expect([again.data.finishedCrafts, again.data.craftsRemoved]).toEqual([[], 1]);
	});

	it("keeps a launch's batch figures when read back, and finishing realises them with what was made", async () => {
		const { data, storage } = await tabData();
		const id = await data.addLaunchedCraft({
			...launch([{ id: 'r1', qty: 10, profit: 500 }]),
			summary: { craftCount: 1, profit: -800, cost: 1300, focus: 0 },
			batch: { profit: -1300, cost: 1300, focus: 0 }
		});
		await data.setProgress(id, 'made', 'r1', 10);
		const again = await tabData(storage);
		expect(again.data.launchedCrafts[0].batch).toEqual({ profit: -1300, cost: 1300, focus: 0 });
		expect(await again.data.finishLaunchedCraft(id)).toBe(true);
		expect(again.data.finishedCrafts[0]).toMatchObject({ profit: -800, batch: { profit: -1300 } });
	});

	it('reads counters from either shape and refuses tab counters that are not a map', async () => {
		expect(readCounters({ 'made/r1': 4, 'have/T4_ORE': 2, 'made/r2': -1, other: 3 })).toEqual({
			made: { r1: 4 },
			have: { T4_ORE: 2 }
		});
		const storage = memoryStorage();
		storage.setItem(COUNTERS_KEY, JSON.stringify([1, 2]));
		const { data } = await tabData(storage);
		expect(data.launches.counters).toEqual({});
	});
});

/** A data source that keeps every collection on the server. */
const serverSource = {
	epoch: 0,
	degraded: false,
	whenAdopted: null,
	modeFor: () => 'server',
	holds: () => true,
	ready: async () => {},
	reportFailure: async () => {},
	reportIngestBudget: () => false
} as unknown as SourceView;

describe('launched-craft counters on the server', () => {
	it('shows the answer of the last change of a counter, whatever order the answers come in', async () => {
		const answers: ((value: number) => void)[] = [];
		const bodies: unknown[] = [];
		const client = {
			get: async (path: string) =>
				path.endsWith('/counters')
					? { counters: {} }
					: { items: [{ id: 'L1', version: 1, ...launch([{ id: 'r1', qty: 9 }]), characterId: 'main' }], next: null },
			put: (_path: string, body: unknown) => {
				bodies.push(body);
				return new Promise((resolve) =>
					answers.push((value) => resolve({ row: { counters: { 'made/r1': value } }, created: false }))
				);
			}
		} as unknown as CloudClient;
		const store = new LaunchedCrafts({ client, source: serverSource }, () => 'main');
		await store.load();
		const first = store.setProgress('L1', 'made', 'r1', 2);
		const second = store.setProgress('L1', 'made', 'r1', 5);
		expect(store.running[0].progress.made).toEqual({ r1: 5 });
		expect(bodies).toEqual([{ counters: { 'made/r1': { add: 2 } } }, { counters: { 'made/r1': { add: 3 } } }]);
		answers[1](5);
		await second;
		answers[0](2);
		await first;
		expect(store.running[0].progress.made).toEqual({ r1: 5 });
	});

	/** A store on a server whose counter reads answer in turn from `reads` (an Error is thrown), recording its puts. */
	async function serverStore(reads: (Record<string, number> | Error)[]) {
		const puts: { path: string; body: unknown }[] = [];
		const client = {
			get: async (path: string) => {
				if (!path.endsWith('/counters'))
					return {
						items: [
							{
								id: 'L1',
								version: 1,
								...launch([
									{ id: 'r1', qty: 10, profit: 500 },
									{ id: 'r2', qty: 10, profit: 400 }
								]),
								characterId: 'main'
							}
						],
						next: null
					};
				const next = reads.shift() ?? new Error('no answer');
				if (next instanceof Error) throw next;
				return { counters: next };
			},
			put: async (path: string, body: unknown) => {
				puts.push({ path, body });
				return { row: { id: 'L1', version: 2, ...(body as object) }, created: false };
			}
		} as unknown as CloudClient;
		const store = new LaunchedCrafts({ client, source: serverSource }, () => 'main');
		const errors: unknown[] = [];
		const original = console.error;
		console.error = (...args: unknown[]) => void errors.push(args);
		try {
			await store.load();
		} finally {
			console.error = original;
		}
		return { store, puts, errors };
	}

	it('finishes with what was made even when the first read of the counters failed', async () => {
		const { store, puts, errors } = await serverStore([
			new Error('The server is away'),
			{ 'made/r1': 10, 'made/r2': 10 }
		]);
		expect(errors).toHaveLength(1);
		expect(await store.finish('L1', 2000)).toBe(true);
		expect(puts).toHaveLength(1);
		expect(puts[0].body).toMatchObject({
			finishedAt: 2000,
			items: [
				{ id: 'r1', made: 10, profit: 500 },
				{ id: 'r2', made: 10, profit: 400 }
			],
			profit: 900
		});
	});

	it('refuses to finish while the counters cannot be read, rather than archiving nothing made', async () => {
		const { store, puts } = await serverStore([new Error('away'), new Error('still away')]);
		const original = console.error;
		console.error = () => {};
		try {
			expect(await store.finish('L1', 2000)).toBe(false);
		} finally {
			console.error = original;
		}
		expect(puts).toEqual([]);
		expect(store.running).toHaveLength(1);
	});
});
