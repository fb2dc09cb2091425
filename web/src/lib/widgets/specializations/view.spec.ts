import { describe, expect, it } from 'vitest';
import type { CraftSpecFamily } from '$lib/domain/game-data/craft-specs';
import { filterFamilies, focusText } from './view';

const node = (id: string) => ({
	id,
	iconId: null,
	tier: 0,
	focusCostReduction: 0.3,
	craftQuality: 0.75,
	farmingFocusCostReduction: null,
	famemultiplier: 1
});
const families: CraftSpecFamily[] = [
	{
		id: 'CRAFT_SWORD',
		mastery: node('CRAFT_SWORD_MASTERY'),
		specs: [node('CRAFT_SWORD_BROADSWORD'), node('CRAFT_SWORD_CLAYMORE')]
	},
	{ id: 'CRAFT_BOW', mastery: node('CRAFT_BOW_MASTERY'), specs: [node('CRAFT_BOW_LONGBOW'), node('CRAFT_BOW_BOW')] }
];
const names = {
	nameOf: (n: { id: string }) => n.id.split('_').pop()!,
	familyName: (f: CraftSpecFamily) => f.id.slice(6)
};
const shown = (search: string, only: string[] | null = null) =>
	filterFamilies(families, { search, only: only && new Set(only), ...names }).map((f) => [
		f.family.id,
		f.specs.map((s) => s.id)
	]);

describe('the specializations dialog filter', () => {
	it.each([
		[
			'',
			null,
			[
				['CRAFT_SWORD', ['CRAFT_SWORD_BROADSWORD', 'CRAFT_SWORD_CLAYMORE']],
				['CRAFT_BOW', ['CRAFT_BOW_LONGBOW', 'CRAFT_BOW_BOW']]
			]
		],
		// The family name matches: the whole family; "bow" also matches nodes of no other family.
		['  BoW ', null, [['CRAFT_BOW', ['CRAFT_BOW_LONGBOW', 'CRAFT_BOW_BOW']]]],
		['clay', null, [['CRAFT_SWORD', ['CRAFT_SWORD_CLAYMORE']]]],
		['sword', ['CRAFT_BOW'], []],
		['', ['CRAFT_BOW'], [['CRAFT_BOW', ['CRAFT_BOW_LONGBOW', 'CRAFT_BOW_BOW']]]]
	])('search %j within %j', (search, only, expected) => {
		expect(shown(search, only)).toEqual(expected);
	});

	it.each([
		[100, '100'],
		[1, '1'],
		[37.5, '38'],
		[0.994, '0.99'],
		[0.005, '0.01']
	])('%d %% base focus reads %s', (pct, text) => {
		expect(focusText(pct)).toBe(text);
	});
});
