/**
 * Which zones are instances (dungeons, Hellgates, the Mists, arenas) and what kind of instance a zone is,
 * read from the zone id alone; the zone catalogue settles the ids these rules leave open.
 */

export type DungeonKind =
	'arena' | 'random' | 'corrupted' | 'depths' | 'hellgate' | 'abbey' | 'mists' | 'expedition' | 'static' | 'dungeon';

const OPEN_PARTS = ['ISLAND', 'HALL', 'HIDEOUT', 'HELLDEN', 'BLACKBANK'];
const INSTANCE_PARTS = ['DUNGEON', 'MIST', 'HELL', 'CORRUPTED', 'EXPEDITION'];
/** "EXP" as a word of its own, not inside another word. */
const EXP_WORD = /(^|[^A-Z])EXP([^A-Z]|$)/;

/**
 * True, false, or null when the id rules do not settle the zone (then the zone catalogue does: an id it
 * does not know as a map is an instance).
 */
export function instancedByRules(zone: unknown): boolean | null {
	const id = typeof zone === 'string' ? zone.trim().toUpperCase() : '';
	if (!id) return false;
	if (id.startsWith('@ARENA@')) return true;
	if (OPEN_PARTS.some((part) => id.includes(part)) || id.startsWith('PSG-')) return false;
	if (
		id.startsWith('@') ||
		id.startsWith('DNG-') ||
		INSTANCE_PARTS.some((part) => id.includes(part)) ||
		EXP_WORD.test(id)
	)
		return true;
	return null;
}

/**
 * Whether a zone is an instance. `knownMap` answers from the zone catalogue once it has loaded (null
 * before): until then every zone the rules leave open counts as open world.
 */
export function isInstanced(zone: unknown, knownMap: ((id: string) => boolean) | null = null): boolean {
	const ruled = instancedByRules(zone);
	if (ruled !== null) return ruled;
	return knownMap ? !knownMap((zone as string).trim().toUpperCase()) : false;
}

/** The kind of instance of a zone id: the first rule that applies. */
export function dungeonKind(zone: unknown): DungeonKind {
	const id = typeof zone === 'string' ? zone.trim().toUpperCase() : '';
	if (id.startsWith('@ARENA@')) return 'arena';
	if (id.includes('RANDOMDUNGEON')) return 'random';
	if (id.includes('CORRUPTED')) return 'corrupted';
	if (id.includes('HELLDUNGEON')) return 'depths';
	if (id.includes('HELL')) return 'hellgate';
	if (id.includes('MISTSDUNGEON')) return 'abbey';
	if (id.includes('MIST')) return 'mists';
	if (id.includes('EXPEDITION') || EXP_WORD.test(id)) return 'expedition';
	if (id.startsWith('DNG-') || id.includes('STATIC')) return 'static';
	return 'dungeon';
}
