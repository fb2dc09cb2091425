import { describe, expect, it } from 'vitest';
import {
	describeMap,
	mapChests,
	mapDungeons,
	mapExits,
	mapResources,
	minimapPoint,
	pveSpotSize,
	searchMaps,
	ZoneFollower,
	zoneColour,
	type ZoneMap
} from './zones';

const map = (
	index: string,
	displayName: string,
	technicalName = `${index}_WRL_FR_AREA_T4_KPR_ROY`,
	type = 'OPENPVP_YELLOW',
	extra: Partial<ZoneMap> = {}
): ZoneMap => ({
	index,
	displayName,
	technicalName,
	type,
	...extra
});

describe('map descriptions', () => {
	it('reads kind, biome, tier, faction, region and depth from the names', () => {
		expect(describeMap(map('4000', 'X', '4000_WRL_MN_AREA_T7_MOR_OUT_Q3', 'OPENPVP_BLACK'))).toEqual({
			kind: 'world',
			biome: 'mountain',
			tier: 7,
			faction: 'morgana',
			region: 'outlands',
			depth: 3,
			colour: 'black'
		});
		expect(describeMap(map('1', 'X', '1_CTY_SW_T5', 'OPENPVP_BLACK_2')).depth).toBe(2);
		expect(describeMap(map('1', 'X', 'odd', 'X'))).toMatchObject({ kind: null, biome: null, tier: null });
	});

	it.each([
		['PLAYERCITY_SAFEAREA_01', 'city'],
		['STARTINGCITY', 'city'],
		['TUNNEL_BLACK_LOW', 'roads'],
		['SAFEAREA_TUTORIAL', 'safe'],
		['OPENPVP_RED', 'red'],
		['OPENPVP_BLACK_3', 'black'],
		['OPENPVP_YELLOW', 'yellow'],
		['DUNGEON', 'safe']
	])('type %s is a %s zone', (type, colour) => {
		expect(zoneColour(type)).toBe(colour);
	});

	it('reads the size of a PvE spot', () => {
		expect(['CAMP_PVE_GROUP_T4', 'X_PVE_RAID', 'X_PVE_SOLO_1', 'X_PVP'].map(pveSpotSize)).toEqual([
			'group',
			'raid',
			'solo',
			null
		]);
	});
});

describe('map search', () => {
	const maps = [
		map('0100', 'Bay of 0004'),
		map('0004', 'Thornwood'),
		map('0200', 'Thornwood Edge', '0200_WRL_SW_X_T6_UND_ROY', 'OPENPVP_RED'),
		map('0300', 'Fénmarsh')
	];
	const search = (query: string, more: Partial<Parameters<typeof searchMaps>[1]> = {}) =>
		searchMaps(maps, { query, colour: null, tier: null, biome: null, ...more }).map((m) => m.index);

	it('ranks the exact index or name first, then names that start with the query', () => {
		expect(search('0004')).toEqual(['0004', '0100']);
		expect(search('thornwood')).toEqual(['0004', '0200']);
		expect(search('thorn')).toEqual(['0004', '0200']);
	});

	it('ignores accents and case, needs every word, and applies the filters', () => {
		expect(search('FENMARSH')).toEqual(['0300']);
		expect(search('thornwood edge')).toEqual(['0200']);
		expect(search('', { colour: 'red' })).toEqual(['0200']);
		expect(search('', { tier: 6, biome: 'swamp' })).toEqual(['0200']);
		expect(search('', { tier: 6, biome: 'forest' })).toEqual([]);
	});
});

describe('map detail', () => {
	it('lists each exit once per kind and map', () => {
		const m = map('1', 'X', undefined, undefined, {
			connections: [
				{ to: '0002', roadType: 'road' },
				{ to: '0002', roadType: 'road' },
				{ to: 'x', leadsTo: 'tunnel', tunnelTo: 'tnl-001' },
				{ to: '0002', leadsTo: 'den' }
			]
		});
		expect(mapExits(m)).toEqual([
			{ kind: 'exit', index: '0002', roadType: 'road' },
			{ kind: 'tunnel', index: 'TNL-001', roadType: '' },
			{ kind: 'den', index: '0002', roadType: '' }
		]);
	});

	it('leaves tier-1 resources out of higher maps only', () => {
		const resources = [
			{ type: 'ORE', tier: 1, count: 50 },
			{ type: 'ORE', tier: 4, count: 5 },
			{ type: 'WOOD', tier: 4, count: 9 },
			{ type: 'ORE', tier: 5, count: 1 }
		];
		expect(mapResources(map('1', 'X', '1_WRL_FR_T4', 'SAFEAREA', { resources }))).toEqual([
			{ type: 'WOOD', tiers: [4], count: 9, lowest: 4, highest: 4 },
			{ type: 'ORE', tiers: [4, 5], count: 6, lowest: 4, highest: 5 }
		]);
		expect(mapResources(map('1', 'X', '1_WRL_FR_T1', 'SAFEAREA', { resources }))[0]).toEqual({
			type: 'ORE',
			tiers: [1, 4, 5],
			count: 56,
			lowest: 1,
			highest: 5
		});
		expect(
			mapResources(map('1', 'X', '1_WRL_FR_T4', 'SAFEAREA', { resources: [{ type: 'FIBER', tier: 1, count: 2 }] }))
		).toHaveLength(1);
	});

	it('counts dungeons without solo entrances, and chests by size', () => {
		const m = map('1', 'X', undefined, undefined, {
			dungeons: [{ kind: 'GROUP' }, { kind: 'SOLO' }, { kind: 'GROUP' }, { kind: 'CORRUPTED' }],
			chests: [{ size: 'big' }, { size: 'small' }, { size: 'small' }]
		});
		expect(mapDungeons(m)).toEqual([
			{ kind: 'GROUP', count: 2 },
			{ kind: 'CORRUPTED', count: 1 }
		]);
		expect(mapChests(m)).toEqual({ small: 2, medium: 0, big: 1 });
	});

	it('places a position on the minimap and leaves out points outside', () => {
		const m = map('1', 'X', undefined, undefined, {
			geometry: { minimapBoundsMin: '-100 -50', minimapBoundsMax: '100 50' }
		});
		expect(minimapPoint(m, 0, 25)).toEqual({ left: 0.5, top: 0.75 });
		expect(minimapPoint(m, 101, 0)).toBeNull();
		expect(minimapPoint(map('1', 'X'), 0, 0)).toBeNull();
	});
});

describe('following the zone', () => {
	const known = (i: string) => ['0001', '0002'].includes(i);

	it('never moves the selection with follow off', () => {
		const f = new ZoneFollower();
		expect(f.next('0001', { follow: false, selected: null, known })).toBeNull();
		expect(f.next('0002', { follow: false, selected: '0001', known })).toBeNull();
	});

	it('opens each new zone, but the first one seen while a map is shown only becomes the followed one', () => {
		const f = new ZoneFollower();
		expect(f.next(' 0001 ', { follow: true, selected: '0002', known })).toBeNull();
		expect(f.followed).toBe('0001');
		expect(f.next('0002', { follow: true, selected: '0002', known })).toBeNull();
		expect(f.next('0001', { follow: true, selected: '0002', known })).toBe('0001');
		expect(f.next('0001', { follow: true, selected: '0002', known })).toBeNull();
		expect(f.next('9999', { follow: true, selected: null, known })).toBeNull();
	});
});
