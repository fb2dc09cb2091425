/** What the specializations dialog shows: the families that pass its filter and search, and its focus texts. */
import type { CraftSpecFamily, CraftSpecNode } from '$lib/domain/game-data/craft-specs';

export interface ShownFamily<F = CraftSpecFamily, N = CraftSpecNode> {
	family: F;
	/** The specialization nodes shown: all of them, or those whose names match the search. */
	specs: N[];
}

/**
 * Families (crafting families or combat trees) restricted to `only` when given; with a search (trimmed, any
 * case) a family whose name matches shows whole, another shows only its matching nodes, and one without a
 * match is hidden.
 */
export function filterFamilies<N, F extends { id: string; specs: N[] }>(
	families: readonly F[],
	options: {
		search: string;
		only: ReadonlySet<string> | null;
		nameOf: (node: N) => string;
		familyName: (family: F) => string;
	}
): ShownFamily<F, N>[] {
	const needle = options.search.trim().toLowerCase();
	const out: ShownFamily<F, N>[] = [];
	for (const family of families) {
		if (options.only && !options.only.has(family.id)) continue;
		if (!needle || options.familyName(family).toLowerCase().includes(needle)) {
			out.push({ family, specs: family.specs });
			continue;
		}
		const specs = family.specs.filter((node) => options.nameOf(node).toLowerCase().includes(needle));
		if (specs.length) out.push({ family, specs });
	}
	return out;
}

/** The focus a craft still costs, in percent: whole from 1 %, two decimals below. */
export function focusText(pct: number): string {
	return pct >= 1 ? String(Math.round(pct)) : pct.toFixed(2);
}

/** The dialog's two sets of trees. */
export type TreeSet = 'craft' | 'combat';
