import { describe, expect, it } from 'vitest';
import { dungeonKind, isInstanced } from './zones';

describe('instanced zones', () => {
	const catalogue = (id: string) => id === '0004' || id === '1234';
	it.each([
		['', null, false],
		['@ARENA@1F2', null, true],
		['@ISLAND@abc', null, false],
		['PSG-0001', null, false],
		['3005-GUILDHALL', null, false],
		['@RANDOMDUNGEON@x', null, true],
		['DNG-SOLO-1', null, true],
		['4000-EXP-CAVE', null, true],
		// "EXP" inside a word is not the expedition marker.
		['EXPANSE-01', null, false],
		['EXPANSE-01', catalogue, true],
		['0004', catalogue, false],
		// An id the catalogue does not know is an instance once the catalogue is there.
		['9999', null, false],
		['9999', catalogue, true]
	])('%s with the catalogue %s is instanced: %s', (zone, known, instanced) => {
		expect(isInstanced(zone, known)).toBe(instanced);
	});

	it.each([
		['@ARENA@1', 'arena'],
		['@RANDOMDUNGEON@CORRUPTED', 'random'],
		['@CORRUPTED@1', 'corrupted'],
		['@HELLDUNGEON@1', 'depths'],
		['@HELLGATE@1', 'hellgate'],
		['@MISTSDUNGEON@1', 'abbey'],
		['@MISTS@1', 'mists'],
		['4000-EXP-1', 'expedition'],
		['DNG-1', 'static'],
		['@SOLO@1', 'dungeon']
	])('%s is a %s', (zone, kind) => {
		expect(dungeonKind(zone)).toBe(kind);
	});
});
