import { describe, expect, it } from 'vitest';
import type { Setting } from '$lib/domain/account/settings.svelte';
import type { LoadProfile, LoadSlots } from '$lib/domain/production';
import { LoadProfileStore } from './load-profile-store.svelte';

/** A setting held in memory, written through `update` like the synced one. */
function memorySetting(initial: LoadProfile[] = []): Setting<LoadProfile[]> {
	let value = initial;
	return {
		get value() {
			return value;
		},
		loaded: true,
		set: async (v) => ((value = v), true),
		update: async (change) => ((value = change(value)), true),
		load: async () => {},
		claim: async () => false,
		onChange: () => () => {}
	};
}

const slots = (tier = 4): LoadSlots => ({
	bag: { baseId: 'BAG', tier, enchant: 0, quality: 1 },
	mount: null,
	shoes: null,
	food: null
});

describe('load profile store', () => {
	it('adds, renames, saves and removes', () => {
		const store = new LoadProfileStore(memorySetting());
		const id = store.add('  Ox run ', slots());
		expect(id).toMatch(/^ml/);
		expect(store.find(id)).toMatchObject({ name: 'Ox run', slots: slots() });
		expect(store.add('ox RUN', slots(5))).toBeNull();
		expect(store.add('   ', slots(5))).toBeNull();
		const other = store.add('Gather', slots(5))!;
		expect(store.save(other, 'Ox run', slots(6))).toBe(false);
		expect(store.find(other)?.slots).toEqual(slots(5));
		expect(store.save(other, '', slots(6))).toBe(true);
		expect(store.find(other)).toMatchObject({ name: 'Gather', slots: slots(6) });
		expect(store.save(other, 'Gathering', slots(6))).toBe(true);
		expect(store.find(other)?.name).toBe('Gathering');
		store.remove(id!);
		expect(store.list.map((p) => p.name)).toEqual(['Gathering']);
		expect(store.find(null)).toBeNull();
	});

	it('stops at ten profiles', () => {
		const store = new LoadProfileStore(memorySetting());
		for (let n = 1; n <= 10; n++) expect(store.add(`P${n}`, slots())).not.toBeNull();
		expect(store.full).toBe(true);
		expect(store.add('P11', slots())).toBeNull();
		expect(store.list).toHaveLength(10);
	});
});
