/** Labourer journals: what a labourer of each kind and tier brings back from a full journal. */
import labourersText from './generated/labourers';
import { lazyTable } from './lazy';

export interface ItemLoot {
	uniquename: string;
	enchantmentlevel: number;
	/** Items per roll; 1 when the table leaves it out. */
	amount?: number;
	weight: number;
	chance: number;
	labourerfame: number;
}

export interface SilverLoot {
	silver: number;
	chance: number;
}

export type Loot = ItemLoot | SilverLoot;

export interface LabourerJournal {
	id: string;
	emptyId: string;
	fullId: string;
	tier: number;
	kind: string;
	maxfame: number;
	baselootamount: number;
	loot: Loot[];
}

let table = lazyTable<LabourerJournal[]>(labourersText);
let byId: Map<string, LabourerJournal> | null = null;

/** Test hook: replaces the table. */
export function setLabourerJournals(next: LabourerJournal[]) {
	table = lazyTable(next);
	byId = null;
}

/** The journal of an id, its empty id or its full id, in any case; null when unknown. */
export function labourerJournal(id: string): LabourerJournal | null {
	if (!byId) {
		byId = new Map();
		for (const j of table()) for (const key of [j.id, j.emptyId, j.fullId]) byId.set(key.toUpperCase(), j);
	}
	return byId.get(String(id).toUpperCase()) ?? null;
}
