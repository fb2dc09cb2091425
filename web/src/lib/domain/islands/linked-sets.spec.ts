import { describe, expect, it } from 'vitest';
import { linkedFigures, linkSavedSet, moveLinkedSet, readLinkedSets } from './linked-sets';

const saved = (recipes: unknown[]) => ({
	id: 'tpl_1',
	name: 'Carrots',
	createdAt: 5,
	recipes,
	settings: { premium: false, wormPrice: 120 }
});

describe('linked farming sets', () => {
	it('earns each item profit per plot and week times its plots, and compares with what it earned when saved', () => {
		const set = linkSavedSet(
			saved([
				{ kind: 'crop', group: 'farm', id: 'T1_FARM_CARROT_SEED', plots: 3, perWeek: 1000 },
				{ kind: 'animal', group: 'pasture', id: 'T4_CALF', plots: 1, perWeek: -500 }
			]),
			99
		)!;
		expect(set).toMatchObject({
			templateId: 'tpl_1',
			premium: false,
			wormPrice: 120,
			checkedAt: 99,
			savedPerWeek: 2500
		});
		expect(linkedFigures(set)).toEqual({ perWeek: 2500, perDay: 2500 / 7, profitable: true, change: 0 });
		const later = { ...set, items: set.items.map((i) => (i.id === 'T4_CALF' ? { ...i, perWeek: -3000 } : i)) };
		expect(linkedFigures(later)).toMatchObject({ perWeek: 0, profitable: false, change: -2500 });
	});

	it('knows no profit when an item has none, and drops sets it cannot read', () => {
		const set = linkSavedSet(
			saved([
				{ group: 'farm', id: 'A', plots: 2, perWeek: 10 },
				{ group: 'farm', id: 'B', plots: 1 }
			]),
			0
		)!;
		expect(linkedFigures(set)).toEqual({ perWeek: null, perDay: null, profitable: false, change: null });
		expect(linkSavedSet(saved([{ plots: 2 }]), 0)).toBeNull();
		expect(Object.keys(readLinkedSets({ a: set, b: { templateId: 'x', items: [] }, c: 'junk' }))).toEqual(['a']);
	});

	it('moves the set of a manual island to the captured one that replaces it', () => {
		const set = linkSavedSet(saved([{ group: 'farm', id: 'A', plots: 1, perWeek: 1 }]), 0)!;
		expect(moveLinkedSet({ 'manual:u1': set }, 'manual:u1', 'isl')).toEqual({ isl: set });
		expect(moveLinkedSet({}, 'manual:u1', 'isl')).toEqual({});
	});
});
