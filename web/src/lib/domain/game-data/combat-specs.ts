/**
 * The combat specialization trees. Few pages need them, so their table stays in its own module and loads the
 * first time someone opens the combat trees. A node without a mastery is a tree's root; the tree's nodes
 * name the root as their mastery.
 */
import * as v from 'valibot';
import { listOfValid, nonEmptyString, readOrNull } from '$lib/platform/schemas';
import { maxLevelOf } from './spec-levels';
import { itemInfo } from './catalogue';
import { titleOfId } from './craft-specs';
import { familyNameOfItem, gameItemName, shopSubcategoryName } from './item-names.svelte';

const nodeSchema = v.object({
	id: nonEmptyString,
	/** The id of the node's tree; null for a root. */
	mastery: v.nullable(nonEmptyString),
	iconId: v.nullable(nonEmptyString),
	/** 100 for a root, 120 for a tree's nodes. */
	maxLevel: v.pipe(v.number(), v.integer(), v.minValue(1))
});
export type CombatSpecNode = v.InferOutput<typeof nodeSchema>;

const tableSchema = v.object({ nodes: listOfValid(nodeSchema) });

export interface CombatTree {
	id: string;
	root: CombatSpecNode;
	specs: CombatSpecNode[];
}

type Source = () => Promise<string>;

let source: Source = () => import('./generated/combat-specs').then((module) => module.default);
let loading: Promise<CombatTree[]> | null = null;

/** Test hook: replaces the module that holds the table. */
export function setCombatSpecSource(next: Source): void {
	source = next;
	loading = null;
}

/** The trees, loaded once; a failed load is tried again on the next call. */
export function loadCombatTrees(): Promise<CombatTree[]> {
	if (!loading) {
		const attempt = source().then((text) => combatTrees(parseCombatNodes(text)));
		attempt.catch(() => {
			if (loading === attempt) loading = null;
		});
		loading = attempt;
	}
	return loading;
}

/** The table's nodes; an entry that is not a node is skipped, a table that is not one throws. */
export function parseCombatNodes(text: string): CombatSpecNode[] {
	const table = readOrNull(tableSchema, JSON.parse(text));
	if (!table) throw new Error('The combat specialization table has no node list');
	return table.nodes;
}

/** Every root is a tree, in table order, with the nodes whose mastery it is; a node of no known tree is dropped. */
export function combatTrees(nodes: readonly CombatSpecNode[]): CombatTree[] {
	const trees = new Map<string, CombatTree>();
	for (const node of nodes)
		if (node.mastery === null && !trees.has(node.id)) trees.set(node.id, { id: node.id, root: node, specs: [] });
	const seen = new Set(trees.keys());
	for (const node of nodes) {
		if (node.mastery === null || seen.has(node.id)) continue;
		const tree = trees.get(node.mastery);
		if (!tree) continue;
		seen.add(node.id);
		tree.specs.push(node);
	}
	return [...trees.values()];
}

/** The highest level a node takes: its own maximum, within what the level store keeps for its id. */
export const combatNodeMax = (node: CombatSpecNode): number => Math.min(node.maxLevel, maxLevelOf(node.id));

const clampTo = (level: number, max: number) =>
	Math.min(max, Math.max(0, Math.round(Number.isFinite(level) ? level : 0)));

/** Levels of a tree's nodes, each clamped to its own maximum, over their maxima (the root not counted). */
export function combatTreeProgress(
	tree: CombatTree,
	levelOf: (id: string) => number
): { levels: number; maxLevels: number } {
	let levels = 0;
	let maxLevels = 0;
	for (const node of tree.specs) {
		const max = combatNodeMax(node);
		levels += clampTo(levelOf(node.id), max);
		maxLevels += max;
	}
	return { levels, maxLevels };
}

/** Gear trees are named after the kind of their icon item ("Sword", "Plate Armor"); others after the item. */
const KIND_NAMED = new Set(['weapons', 'armors', 'head', 'shoes']);

export function combatTreeName(tree: CombatTree): string {
	const icon = tree.root.iconId;
	if (!icon) return titleOfId(tree.id);
	const info = itemInfo(icon);
	if (info && KIND_NAMED.has(info.shopcategory) && info.shopsubcategory1)
		return shopSubcategoryName(info.shopsubcategory1);
	return gameItemName(icon) ?? gameItemName(icon, 'EN-US') ?? titleOfId(tree.id);
}

/** A tree's node is named after the family of its icon item. */
export function combatNodeName(node: CombatSpecNode): string {
	return node.iconId ? familyNameOfItem(node.iconId) : titleOfId(node.id);
}
