import { afterEach, describe, expect, it, vi } from 'vitest';
import { setCatalogueTable, type CatalogueEntry } from './catalogue';
import {
	combatNodeMax,
	combatNodeName,
	combatTreeName,
	combatTreeProgress,
	combatTrees,
	loadCombatTrees,
	parseCombatNodes,
	setCombatSpecSource,
	type CombatSpecNode
} from './combat-specs';
import sampleText from './generated/combat-specs';
import { registerItemNames } from './item-names.svelte';

const root = (id: string, iconId: string | null): CombatSpecNode => ({ id, mastery: null, iconId, maxLevel: 100 });
const treeNode = (id: string, mastery: string, iconId: string | null = null): CombatSpecNode => ({
	id,
	mastery,
	iconId,
	maxLevel: 120
});

const entry = (shopcategory: string, shopsubcategory1: string): CatalogueEntry => ({
	tier: 4,
	enchantmentlevel: 0,
	weight: 1,
	itemValue: 100,
	maxQuality: 5,
	shopcategory,
	shopsubcategory1,
	shopsubcategory2: shopsubcategory1
});

describe('combat trees from their table', () => {
	it('makes a tree of every root with the nodes that name it, in table order', () => {
		const nodes = [
			root('COMBAT_SWORD', 'T4_MAIN_SWORD'),
			treeNode('COMBAT_MAIN_SWORD', 'COMBAT_SWORD'),
			root('COMBAT_BOW', 'T4_2H_BOW'),
			treeNode('COMBAT_2H_BOW', 'COMBAT_BOW'),
			treeNode('COMBAT_2H_CLAYMORE', 'COMBAT_SWORD')
		];
		// A node whose tree is missing, and a second copy of a node, are left out.
		nodes.push(treeNode('COMBAT_LOST', 'COMBAT_NOWHERE'), treeNode('COMBAT_MAIN_SWORD', 'COMBAT_BOW'));
		expect(combatTrees(nodes).map((t) => [t.id, t.specs.map((s) => s.id)])).toEqual([
			['COMBAT_SWORD', ['COMBAT_MAIN_SWORD', 'COMBAT_2H_CLAYMORE']],
			['COMBAT_BOW', ['COMBAT_2H_BOW']]
		]);
	});

	it('skips entries that are not nodes and refuses a table without a node list', () => {
		const text = JSON.stringify({
			nodes: [
				root('COMBAT_SWORD', 'T4_MAIN_SWORD'),
				{ id: 'COMBAT_X', mastery: 7, iconId: null, maxLevel: 120 },
				{ id: '', mastery: null, iconId: null, maxLevel: 100 },
				{ id: 'COMBAT_Y', mastery: null, iconId: null, maxLevel: 1.5 },
				{ id: 'COMBAT_W', mastery: null, maxLevel: 100 },
				null,
				'COMBAT_Z'
			]
		});
		expect(parseCombatNodes(text).map((n) => n.id)).toEqual(['COMBAT_SWORD']);
		expect(() => parseCombatNodes('{"trees": []}')).toThrow(/no node list/);
		expect(() => parseCombatNodes('null')).toThrow(/no node list/);
		expect(() => parseCombatNodes('not json')).toThrow();
	});

	it('the sample world has trees for its weapons and armours, roots to 100 and their nodes to 120', () => {
		const trees = combatTrees(parseCombatNodes(sampleText));
		const ids = trees.map((t) => t.id);
		expect(ids).toEqual(
			expect.arrayContaining(['COMBAT_SWORD', 'COMBAT_CLOTH_ARMOR', 'COMBAT_CLOTH_HELMET', 'COMBAT_CLOTH_SHOES'])
		);
		for (const tree of trees) {
			expect(tree.specs.length, tree.id).toBeGreaterThan(0);
			expect(combatNodeMax(tree.root)).toBe(100);
			expect(tree.specs.map(combatNodeMax)).toEqual(tree.specs.map(() => 120));
		}
		expect(new Set(trees.flatMap((t) => [t.id, ...t.specs.map((s) => s.id)])).size).toBe(
			trees.reduce((n, t) => n + 1 + t.specs.length, 0)
		);
	});
});

describe('a combat tree’s name and progress', () => {
	setCatalogueTable({
		T4_MAIN_SWORD: entry('weapons', 'sword'),
		T4_ARMOR_PLATE_SET1: entry('armors', 'plate_armor'),
		T4_HEAD_CLOTH_SET1: entry('head', 'cloth_helmet'),
		T4_SHOES_LEATHER_SET1: entry('shoes', 'leather_shoes'),
		T4_OFF_SHIELD: entry('offhands', 'shield')
	});
	registerItemNames('EN-US', {
		T4_MAIN_SWORD: { n: "Adept's Broadsword" },
		T4_OFF_SHIELD: { n: "Adept's Shield" },
		'@FAMILY_MAIN_SWORD': { n: 'Broadsword' },
		'@SHOPSUBCATEGORY_SWORD': { n: 'Sword' },
		'@SHOPSUBCATEGORY_PLATE_ARMOR': { n: 'Plate Armor' },
		'@SHOPSUBCATEGORY_CLOTH_HELMET': { n: 'Cloth Helmet' },
		'@SHOPSUBCATEGORY_LEATHER_SHOES': { n: 'Leather Shoes' }
	});

	it.each([
		['weapon', 'T4_MAIN_SWORD', 'Sword'],
		['armour', 'T4_ARMOR_PLATE_SET1', 'Plate Armor'],
		['head', 'T4_HEAD_CLOTH_SET1', 'Cloth Helmet'],
		['shoes', 'T4_SHOES_LEATHER_SET1', 'Leather Shoes'],
		// Off-hands are not named by their kind but by the item itself.
		['off-hand', 'T4_OFF_SHIELD', "Adept's Shield"],
		// An icon without a name reads as the tree id's words.
		['unknown icon', 'T4_UNKNOWN_THING', 'Great Axe'],
		['no icon', null, 'Great Axe']
	])('a %s tree is called %j', (_what, icon, name) => {
		expect(combatTreeName({ id: 'COMBAT_GREAT_AXE', root: root('COMBAT_GREAT_AXE', icon), specs: [] })).toBe(name);
	});

	it('names a node after its icon item’s family', () => {
		expect(combatNodeName(treeNode('COMBAT_MAIN_SWORD', 'COMBAT_SWORD', 'T4_MAIN_SWORD'))).toBe('Broadsword');
		expect(combatNodeName(treeNode('COMBAT_2H_CLAYMORE', 'COMBAT_SWORD'))).toBe('2h Claymore');
	});

	it('adds each node’s level clamped to its own maximum, the root not counted', () => {
		const tree = combatTrees([
			root('COMBAT_SWORD', 'T4_MAIN_SWORD'),
			treeNode('COMBAT_MAIN_SWORD', 'COMBAT_SWORD'),
			treeNode('COMBAT_2H_CLAYMORE', 'COMBAT_SWORD'),
			{ ...treeNode('COMBAT_2H_DUALSWORD', 'COMBAT_SWORD'), maxLevel: 150 },
			treeNode('COMBAT_2H_CLEAVER', 'COMBAT_SWORD')
		])[0];
		const levels: Record<string, number> = {
			COMBAT_SWORD: 100,
			COMBAT_MAIN_SWORD: 150,
			COMBAT_2H_CLAYMORE: 119.6,
			COMBAT_2H_DUALSWORD: 500,
			COMBAT_2H_CLEAVER: -3
		};
		// 120 (150 clamped) + 120 (119.6 rounded) + 120 (a table maximum above what a level can hold) + 0.
		expect(combatTreeProgress(tree, (id) => levels[id] ?? 0)).toEqual({ levels: 360, maxLevels: 480 });
		expect(combatTreeProgress(tree, () => Number.NaN)).toEqual({ levels: 0, maxLevels: 480 });
	});
});

describe('loading the combat trees', () => {
	afterEach(() => setCombatSpecSource(() => Promise.resolve(sampleText)));

	it('loads the module once for every caller', async () => {
		const source = vi.fn(() =>
			Promise.resolve(
				JSON.stringify({ nodes: [root('COMBAT_SWORD', null), treeNode('COMBAT_MAIN_SWORD', 'COMBAT_SWORD')] })
			)
		);
		setCombatSpecSource(source);
		const [a, b] = await Promise.all([loadCombatTrees(), loadCombatTrees()]);
		expect(a).toBe(b);
		expect(await loadCombatTrees()).toBe(a);
		expect(source).toHaveBeenCalledTimes(1);
		expect(a.map((t) => t.id)).toEqual(['COMBAT_SWORD']);
	});

	it('a failed load (no module, or an unreadable one) reports the failure, and the next try loads again', async () => {
		const source = vi
			.fn<() => Promise<string>>()
			.mockRejectedValueOnce(new Error('Failed to fetch dynamically imported module'))
			.mockResolvedValueOnce('{"broken": true}')
			.mockResolvedValueOnce(
				JSON.stringify({ nodes: [root('COMBAT_BOW', null), treeNode('COMBAT_2H_BOW', 'COMBAT_BOW')] })
			);
		setCombatSpecSource(source);
		await expect(loadCombatTrees()).rejects.toThrow(/dynamically imported/);
		await expect(loadCombatTrees()).rejects.toThrow(/no node list/);
		expect((await loadCombatTrees()).map((t) => t.specs.length)).toEqual([1]);
		expect(source).toHaveBeenCalledTimes(3);
	});
});
