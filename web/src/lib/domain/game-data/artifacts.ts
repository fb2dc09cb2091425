/** The artifact tables of the page's game data: what each fragment melds into and what the shards buy. */
import artifactsText from './generated/artifacts';
import { lazyTable } from './lazy';

export interface MeldEntry {
	anyFragments: number;
	aspectFragments: number;
	red: readonly string[];
	green: readonly string[];
	blue: readonly string[];
}

export interface ShopEntry {
	fragments: number;
	tiers: readonly number[];
	/** Artifact base ids; the artifact of a tier is "T", the tier, "_" and the base id. */
	artifacts: readonly string[];
}

export interface ArtifactTables {
	/** By fragment id ("T4_RUNE"). */
	meld: Readonly<Record<string, MeldEntry>>;
	/** By fragment family ("SHARD_CRYSTAL"). */
	shop: Readonly<Record<string, ShopEntry>>;
}

const table = lazyTable<ArtifactTables>(artifactsText);

export function artifactTables(): ArtifactTables {
	return table();
}
