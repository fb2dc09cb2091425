import { describe, expect, it } from 'vitest';
import { PlannerTracker, readTracking, TrackingStore } from './planner-tracker.svelte';

function memory(initial: unknown = null) {
	let value: unknown = initial;
	return {
		read: () => value,
		write: (v: unknown) => void (value = JSON.parse(JSON.stringify(v))),
		current: () => value
	};
}

describe('the tracked batch and set of a planner', () => {
	it('keeps one batch and set per character, so switching the active character hides and then shows them again', () => {
		const storage = memory();
		const store = new TrackingStore(storage);
		let character = 'main';
		const crafting = new PlannerTracker(store, 'crafting', () => character);
		const refining = new PlannerTracker(store, 'refining', () => character);
		crafting.track({ launchedId: 'lc_1', templateId: 'tpl_1' });
		refining.track({ launchedId: 'lc_r' });
		character = 'alt';
		expect([crafting.launchedId, crafting.templateId, refining.launchedId]).toEqual([null, null, null]);
		crafting.track({ launchedId: 'lc_2' });
		expect(crafting.launchedId).toBe('lc_2');
		character = 'main';
		expect([crafting.launchedId, crafting.templateId, refining.launchedId]).toEqual(['lc_1', 'tpl_1', 'lc_r']);
		// A new store reads what the tab kept.
		const again = new PlannerTracker(new TrackingStore(storage), 'crafting', () => 'alt');
		expect(again.launchedId).toBe('lc_2');
	});

	it('forgets a character entry once both ids are cleared', () => {
		const storage = memory();
		const tracker = new PlannerTracker(new TrackingStore(storage), 'labor', () => 'main');
		tracker.track({ templateId: 'tpl_1' });
		tracker.track({ templateId: null });
		expect(storage.current()).toEqual({ labor: {} });
	});

	it('drops stored entries of the wrong shape', () => {
		const long = 'x'.repeat(201);
		expect(
			readTracking({
				crafting: {
					main: { launchedId: 'lc_1', templateId: 7 },
					alt: { launchedId: '', templateId: null },
					bad: 'lc_3',
					long: { launchedId: long }
				},
				refining: [],
				other: { main: { launchedId: 'lc_9' } }
			})
		).toEqual({ crafting: { main: { launchedId: 'lc_1', templateId: null } } });
		expect(readTracking('nonsense')).toEqual({});
	});
});
