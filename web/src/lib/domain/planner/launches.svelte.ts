/**
 * The launched crafts as the planners and the production page use them: the active character's batches in
 * progress and finished ones, kept in the per-character data. Launches a tab kept under its old key before
 * that are moved in once, so nothing a user had is lost. Finishing goes through `finishRecord` and its rule.
 */
import { characterData } from '$lib/domain/account/shared-collections.svelte';
import { readTabJson, removeTabKey } from '$lib/platform/storage/tab-store';
import { isValidFinished, type FinishedLaunch, type LaunchedCraft } from '$lib/domain/production';

/** Where a tab kept its launches before the per-character data held them. */
export const LAUNCHES_KEY = 'tq-manager/launched-crafts';
/** The character a launch names until it is kept: the store files it under the active character. */
export const DEFAULT_CHARACTER = 'default';

export class Launches {
	#loading: Promise<void> | null = null;

	get inProgress(): LaunchedCraft[] {
		return characterData().launchedCrafts;
	}

	get finished(): FinishedLaunch[] {
		return characterData().finishedCrafts;
	}

	load(): Promise<void> {
		this.#loading ??= (async () => {
			const data = characterData();
			await data.load();
			await data.loadFinished();
			await this.#adoptOldTab().catch((error) => console.error('Moving the launched crafts of the tab failed:', error));
		})();
		return this.#loading;
	}

	/** Launches kept under the old tab key join the active character's, with their progress; the key goes once all arrived. */
	async #adoptOldTab(): Promise<void> {
		const stored = readTabJson<{ inProgress?: unknown; finished?: unknown } | null>(LAUNCHES_KEY, null);
		if (!stored) return;
		const data = characterData();
		const collection = data.launches.active;
		let ok = true;
		for (const raw of Array.isArray(stored.inProgress) ? stored.inProgress : []) {
			const l = raw as Partial<LaunchedCraft> | null;
			if (
				!l ||
				typeof l.id !== 'string' ||
				!Array.isArray(l.rows) ||
				l.finishedAt !== null ||
				collection.get(l.id) !== undefined
			)
				continue;
			const { id, progress, ...rest } = l as LaunchedCraft;
			ok = (await collection.put(id, { ...rest, characterId: data.launches.character, finishedAt: null })) && ok;
			for (const side of ['made', 'have'] as const)
				for (const [key, count] of Object.entries(progress?.[side] ?? {}))
					await data.setProgress(id, side, key, Number(count));
		}
		for (const raw of Array.isArray(stored.finished) ? stored.finished : []) {
			if (!isValidFinished(raw) || collection.get(raw.id) !== undefined) continue;
			const { id, ...rest } = raw;
			ok = (await collection.put(id, { ...rest, characterId: data.launches.character })) && ok;
		}
		if (ok) removeTabKey(LAUNCHES_KEY);
	}

	/** Keeps a new launch of the active character; answers its id. */
	async start(launch: LaunchedCraft): Promise<string> {
		await this.load();
		const { id: _id, characterId: _character, ...rest } = launch;
		return characterData().addLaunchedCraft(rest);
	}

	setProgress(id: string, side: 'made' | 'have', key: string, value: number): Promise<boolean> {
		return characterData().setProgress(id, side, key, value);
	}

	/** Finishes a launch in progress; false when the one finishing rule refuses it. */
	finish(id: string): Promise<boolean> {
		return characterData().finishLaunchedCraft(id);
	}

	remove(id: string): Promise<boolean> {
		return characterData().removeLaunchedCraft(id);
	}

	removeFinished(id: string): Promise<boolean> {
		return characterData().removeLaunchedCraft(id);
	}
}

export const launches = new Launches();
