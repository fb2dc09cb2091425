import { describe, expect, it } from 'vitest';
import { choiceSync, type SyncedChoice } from './locale-region-sync';
import { localSource } from './local-source';
import { createSettingsCollection, settingOf } from './settings.svelte';
import { useTabStorage } from '$lib/platform/storage/tab-store';
import { memoryStorage } from '$lib/platform/storage/memory-storage';

function choice(key: string, device: string | null, stored?: string) {
	useTabStorage(() => storage);
	const settings = createSettingsCollection({ client: null, source: localSource() });
	const setting = settingOf<string | null>(settings, key, { fallback: null });
	if (stored) void setting.set(stored);
	const picks = new Set<(value: string) => void>();
	const state = { device, adopted: [] as string[] };
	const synced: SyncedChoice = {
		key,
		setting,
		current: () => state.device,
		adopt: (value) => {
			state.adopted.push(value);
			state.device = value;
		},
		onPick: (listener) => {
			picks.add(listener);
			return () => picks.delete(listener);
		}
	};
	return { synced, state, setting, pick: (value: string) => picks.forEach((l) => l(value)) };
}
let storage = memoryStorage();

describe('the language and region sync', () => {
	it("adopts what the account keeps, sends up what it lacks, and writes the user's picks", async () => {
		storage = memoryStorage();
		const language = choice('ui.language', 'EN-US', 'FR-FR');
		const region = choice('market.region', 'asia');
		let server = true;
		const sync = choiceSync([language.synced, region.synced], () => server);
		await sync.run();
		expect(language.state.adopted).toEqual(['FR-FR']);
		expect(region.setting.value).toBe('asia');
		expect(region.state.adopted).toEqual([]);

		region.pick('europe');
		await Promise.resolve();
		expect(region.setting.value).toBe('europe');
		// Signed out (the tab's copy): picks stay on the device.
		server = false;
		region.pick('america');
		await Promise.resolve();
		expect(region.setting.value).toBe('europe');
	});

	it('does nothing unless the settings are kept on the server', async () => {
		storage = memoryStorage();
		const language = choice('ui.language', 'EN-US', 'DE-DE');
		await choiceSync([language.synced], () => false).run();
		expect(language.state.adopted).toEqual([]);
	});
});
