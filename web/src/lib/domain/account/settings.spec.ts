import { describe, expect, it } from 'vitest';
import { CloudClient } from './client';
import { CharacterStore, MAIN_CHARACTER_ID } from './characters.svelte';
import { localSource } from './local-source';
import { createSettingsCollection, settingOf } from './settings.svelte';
import { createSetting, settingsCollection } from './shared-collections.svelte';
import { readBoolean, syncedSetting } from './synced-setting.svelte';
import type { CollectionDeps } from './synced-collection.svelte';
import { readTabJson } from '$lib/platform/storage/tab-store';
import { signedInSource, useAccountApiFake } from './use-account-api-fake';

const api = useAccountApiFake();

async function serverDeps(): Promise<CollectionDeps> {
	const client = new CloudClient({
		origin: api.fake.origin,
		auth: { mode: 'bearer', token: () => 'good-token' },
		sleep: async () => {}
	});
	const source = signedInSource(client);
	await source.ready();
	return { client, source, log: () => {} };
}

const writes = () => api.fake.state.requests.filter((r) => r.method !== 'GET').map((r) => `${r.method} ${r.path}`);

describe('synced settings on the account', () => {
	it('read the fallback for a missing or refused value, and write only real changes', async () => {
		api.fake.state.rows.set('/settings/price-alerts.interval-hours', { version: 2, data: { value: 'soon' } });
		api.fake.state.rows.set('/settings/market.region', { version: 1, data: { value: 'asia' } });
		const settings = createSettingsCollection(await serverDeps());
		const hours = settingOf(settings, 'price-alerts.interval-hours', {
			fallback: 4,
			normalize: (v) => (typeof v === 'number' ? v : null)
		});
		const region = settingOf(settings, 'market.region', {
			fallback: 'europe',
			normalize: (v) => (typeof v === 'string' ? v : null)
		});
		const broken = settingOf(settings, 'market.region', {
			fallback: 'europe',
			normalize: () => {
				throw new Error('bad');
			}
		});
		await settings.load();
		expect([hours.value, region.value, broken.value]).toEqual([4, 'asia', 'europe']);

		expect(await region.set('asia')).toBe(true);
		expect(writes()).toEqual([]);
		await hours.set(12);
		// The fallback is no row at all.
		await region.set('europe');
		expect(writes()).toEqual(['PUT /settings/price-alerts.interval-hours', 'DELETE /settings/market.region']);
		expect(api.fake.state.rows.get('/settings/price-alerts.interval-hours')?.data).toEqual({ value: 12 });
		expect(api.fake.state.rows.has('/settings/market.region')).toBe(false);
		expect(hours.value).toBe(12);
	});

	it('claim only when the current value passes the check, and only once between two windows', async () => {
		api.fake.state.rows.set('/settings/price-alerts.last-run', { version: 1, data: { value: { at: 1000 } } });
		const deps = await serverDeps();
		const first = settingOf(createSettingsCollection(deps), 'price-alerts.last-run', {
			fallback: null as { at: number } | null
		});
		const second = settingOf(createSettingsCollection(deps), 'price-alerts.last-run', {
			fallback: null as { at: number } | null
		});
		await Promise.all([first.load(), second.load()]);
		const due = (current: { at: number } | null) => !current || current.at <= 1000;
		expect(await first.claim({ at: 5000 }, due)).toBe(true);
		// The second window still holds version 1: the conflict hands it the new row, which no longer passes.
		expect(await second.claim({ at: 5001 }, due)).toBe(false);
		expect(api.fake.state.rows.get('/settings/price-alerts.last-run')?.data).toEqual({ value: { at: 5000 } });
	});

	it('live in the tab when the build has no account API', async () => {
		const settings = createSettingsCollection({ client: null, source: localSource() });
		const region = settingOf(settings, 'market.region', { fallback: 'europe' });
		await region.set('america');
		expect(region.value).toBe('america');
		expect(readTabJson(settings.tabKey, [])).toEqual([
			['market.region', expect.objectContaining({ data: { value: 'america' } })]
		]);
		expect(api.fake.state.requests).toEqual([]);
	});

	it('of the page are rows of one collection, whichever helper made them', async () => {
		const premium = syncedSetting('premium', false, readBoolean);
		const sameKey = createSetting('premium', { fallback: false });
		const autoApply = syncedSetting('market.auto-apply-mails', true, readBoolean);
		await Promise.all([premium.load(), autoApply.load()]);
		const heard: boolean[] = [];
		premium.onChange((value) => heard.push(value));

		await sameKey.set(true);
		expect([premium.value, heard]).toEqual([true, [true]]);
		await autoApply.set(false);
		expect(settingsCollection().get('market.auto-apply-mails')).toEqual({ value: false });
		// Back to the default is no row at all.
		await premium.set(false);
		await autoApply.set(true);
		expect(settingsCollection().list).toEqual([]);
	});
});

describe('the characters of the account', () => {
	function tabStore() {
		const deps: CollectionDeps = { client: null, source: localSource() };
		const active = settingOf(createSettingsCollection(deps), 'active-character', { fallback: MAIN_CHARACTER_ID });
		let now = 1000;
		return new CharacterStore(deps, active, () => ++now);
	}

	it('list the main placeholder first until it is adopted, and keep names from blanks', async () => {
		const store = tabStore();
		await store.load();
		expect(store.characters.map((c) => [c.id, c.name])).toEqual([['main', 'MasterCrafter']]);
		expect(store.removable(MAIN_CHARACTER_ID)).toBe(false);

		const alt = await store.addCharacter('  Alt  ');
		expect(store.activeCharacter).toMatchObject({ id: alt, name: 'Alt' });
		expect(await store.renameCharacter(alt, '   ')).toBe(false);
		expect(store.activeCharacter.name).toBe('Alt');

		// A game character takes over the placeholder, then is found again by name whatever its case.
		expect(await store.adoptGameCharacter({ name: 'Hero', guild: ' Smiths ' })).toBe(MAIN_CHARACTER_ID);
		expect(await store.adoptGameCharacter({ name: 'ALT' })).toBe(alt);
		expect(await store.adoptGameCharacter({ name: 'hero', guild: 'Smiths' })).toBe(MAIN_CHARACTER_ID);
		expect(store.characters.map((c) => [c.name, c.guild])).toEqual([
			['hero', 'Smiths'],
			['ALT', '']
		]);
		expect(store.activeCharacterId).toBe(MAIN_CHARACTER_ID);
	});

	it('tell the removal listeners, and fall back to the first character when the active one is gone', async () => {
		const store = tabStore();
		await store.load();
		const alt = await store.addCharacter('');
		expect(store.activeCharacter.name).toBe('Crafter');
		const removed: string[] = [];
		store.onRemoved((id) => removed.push(id));
		expect(await store.removeCharacter(MAIN_CHARACTER_ID)).toBe(false);
		expect(await store.removeCharacter(alt)).toBe(true);
		expect(removed).toEqual([alt]);
		expect(store.activeCharacterId).toBe(MAIN_CHARACTER_ID);
	});
});
