/** The specialization families of crafting and farming, the node of every item, and the fame curves. */
import specsText from './generated/craft-specs';
import { lazyTable } from './lazy';
import { gameItemName } from './item-names.svelte';

export interface CraftSpecNode {
	id: string;
	nameId?: string;
	titleKey?: string;
	iconId: string | null;
	tier: number;
	focusCostReduction: number | null;
	craftQuality: number | null;
	farmingFocusCostReduction: number | null;
	famemultiplier: number;
	/** Index of the node's fame curve. */
	curve?: number;
}

export interface CraftSpecFamily {
	id: string;
	mastery: CraftSpecNode | null;
	specs: CraftSpecNode[];
}

export interface CraftSpecTable {
	families: CraftSpecFamily[];
	/** Item id (upper case, without enchantment) -> specialization node id. */
	itemNodes: Record<string, string>;
	/** Fame to pass each level, 100 values a curve. */
	curves: number[][];
}

let table = lazyTable<CraftSpecTable>(specsText);
let index: Map<string, { family: CraftSpecFamily; node: CraftSpecNode; mastery: boolean }> | null = null;

/** Replaces the table (tests). */
export function setCraftSpecTable(next: CraftSpecTable): void {
	table = lazyTable(next);
	index = null;
}

export function craftSpecTable(): Readonly<CraftSpecTable> {
	return table();
}

function nodeIndex() {
	if (!index) {
		index = new Map();
		for (const family of table().families) {
			if (family.mastery) index.set(family.mastery.id, { family, node: family.mastery, mastery: true });
			for (const node of family.specs) index.set(node.id, { family, node, mastery: false });
		}
	}
	return index;
}

/** A node by id with its family, or null. */
export function specNode(nodeId: string) {
	return nodeIndex().get(nodeId) ?? null;
}

/** Every crafting and farming node id (masteries included). */
export function craftSpecNodeIds(): string[] {
	return [...nodeIndex().keys()];
}

/** The item id as the node map keys it: upper case, the enchantment suffix ("@n") removed. */
export const plainItemId = (itemId: string) => itemId.toUpperCase().replace(/@\d+$/, '');

/** The specialization node and family of an item, or null when no node covers it. */
export function specOfItem(itemId: string): { family: CraftSpecFamily; node: CraftSpecNode } | null {
	const nodeId = table().itemNodes[plainItemId(itemId)];
	const found = nodeId ? specNode(nodeId) : null;
	return found && !found.mastery ? { family: found.family, node: found.node } : null;
}

/** The fame curve of a node, or null when it names none. */
export function fameCurveOf(nodeId: string): readonly number[] | null {
	const node = specNode(nodeId)?.node;
	const curve = node?.curve === undefined ? undefined : table().curves[node.curve];
	return curve && curve.length === 100 ? curve : null;
}

/** "CRAFT_CLOTH_ARMOR" -> "Cloth Armor". */
export function titleOfId(id: string): string {
	return id
		.replace(/^(CRAFT|FARM|COMBAT)_/, '')
		.toLowerCase()
		.split('_')
		.filter(Boolean)
		.map((w) => w[0].toUpperCase() + w.slice(1))
		.join(' ');
}

/**
 * A node's display name: its message in the user's language (through `message`), the item name of its
 * `nameId`, else its id without the prefix, title-cased.
 */
export function specNodeName(
	node: Pick<CraftSpecNode, 'id' | 'nameId' | 'titleKey'>,
	message?: (key: string) => string | null
): string {
	const titled = node.titleKey ? message?.(node.titleKey) : null;
	if (titled) return titled;
	const item = node.nameId ? gameItemName(node.nameId) : null;
	return item ?? titleOfId(node.id);
}
