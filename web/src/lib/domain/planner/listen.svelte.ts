/** The page's one craft listener, fed by the live capture and counting into the launched crafting batches. */
import { MAIN_PLACEHOLDER_NAME } from '$lib/domain/account/characters.svelte';
import { characterStore } from '$lib/domain/account/shared-collections.svelte';
import { liveCapture } from '$lib/domain/live';
import { CraftListening } from './craft-listening.svelte';
import { launches } from './launches.svelte';

export const craftListening = new CraftListening({
	batches: () =>
		[...launches.inProgress]
			.filter((l) => l.kind === 'crafting')
			.sort((a, b) => a.createdAt - b.createdAt)
			.map((l) => ({ id: l.id, rows: l.rows, made: l.progress.made })),
	setMade: async (launchId, key, made) => {
		await launches.setProgress(launchId, 'made', key, made);
	},
	activeName: () => {
		const name = characterStore().activeCharacter?.name ?? '';
		return name && name !== MAIN_PLACEHOLDER_NAME ? name : null;
	}
});

/** Loads the choice and starts listening to the capture's snapshots, once. */
export function startCraftListening(): void {
	void craftListening.load();
	void launches.load();
	craftListening.connect((listener) => liveCapture.subscribe('snapshot', listener));
}
