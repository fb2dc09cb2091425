/** The artifact tables of the page's game data: what each fragment melds into and what the shards buy. */
import type { ArtifactTables } from '$lib/production/artifacts';
import artifactsText from './generated/artifacts';
import { lazyTable } from './lazy';

let table = lazyTable<ArtifactTables>(artifactsText);

export function artifactTables(): ArtifactTables {
	return table();
}

/** Test hook: replaces the tables. */
export function setArtifactTables(next: ArtifactTables) {
	table = lazyTable(next);
}
