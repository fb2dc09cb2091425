import { describe, expect, it } from 'vitest';
import { loadMapLayers, loadWorldLayout, loadZoneCatalogue, setMapDataLoaders, zoneCatalogueOf } from './catalogue';
import {
	addressWith,
	drawWorld,
	fitTransform,
	mapFacts,
	mapPortals,
	minimapMarks,
	normaliseLayers,
	project,
	readAddress,
	shownResults,
	zoomAt
} from './view';
import { describeMap, mapExits, searchMaps, type ZoneMap } from './zones';

const map = (index: string, extra: Partial<ZoneMap> = {}): ZoneMap => ({
	index,
	displayName: `Map ${index}`,
	technicalName: `${index}_WRL_FR_A_T4_KPR_ROY`,
	type: 'OPENPVP_YELLOW',
	...extra
});

describe('the address', () => {
	it.each([
		['', null, 'world'],
		['?view=list', null, 'list'],
		['?map=tnl-001', 'TNL-001', 'list'],
		['?map=0004&view=world', '0004', 'world'],
		['?map=%20&view=list', null, 'list']
	])('%s selects %s in the %s view', (search, selected, view) => {
		expect(readAddress(new URL(`http://x/maps${search}`).searchParams)).toEqual({ selected, view });
	});

	it('keeps the other query keys when the selection or the view changes', () => {
		const url = new URL('http://x/fr/maps?view=list&ref=menu#top');
		expect(addressWith(url, { map: 'psg-002' })).toBe('/fr/maps?view=list&ref=menu&map=PSG-002#top');
		expect(addressWith(new URL('http://x/maps?map=0004&ref=1'), { map: null, view: 'world' })).toBe(
			'/maps?ref=1&view=world'
		);
	});
});

describe('results and detail', () => {
	const maps = Array.from({ length: 70 }, (_, i) => map(String(1000 + i)));

	it('shows the first slice, and the selected map even beyond it', () => {
		expect(shownResults(maps, 60, null)).toHaveLength(60);
		const shown = shownResults(maps, 60, '1065');
		expect(shown).toHaveLength(61);
		expect(shown.at(-1)!.index).toBe('1065');
		expect(shownResults(maps, 60, '1002')).toHaveLength(60);
		expect(shownResults(maps, 60, 'NOPE')).toHaveLength(60);
	});

	it('lists the facts a map has, words where the names give words', () => {
		expect(
			mapFacts(map('0007', { technicalName: '0007_CTY_SW_B', type: 'STARTINGCITY' })).map((f) => [f.key, f.value])
		).toEqual([
			['kind', 'city'],
			['biome', 'swamp'],
			['index', '0007'],
			['technicalName', '0007_CTY_SW_B'],
			['type', 'STARTINGCITY']
		]);
		const black = mapFacts(map('0100', { technicalName: '0100_WRL_MN_A_T7_UND_OUT_Q2', type: 'OPENPVP_BLACK_2' }));
		expect(black.find((f) => f.key === 'depth')).toEqual({ key: 'depth', value: 2, worded: false });
		expect(black.find((f) => f.key === 'region')).toEqual({ key: 'region', value: 'outlands', worded: true });
	});

	it('names portals by their city and keeps the special places once', () => {
		const m = map('1', {
			portals: [
				{ name: 'Portal_Entrance_Fort_Harrow' },
				{ name: 'Portal_Exit_Velmoor' },
				{ name: 'Portal_Exit_Velmoor' },
				{ name: 'Something_Else' }
			],
			places: [
				{ kind: 'smuggler_marketplace' },
				{ kind: 'bank' },
				{ kind: 'SMUGGLER_MARKETPLACE' },
				{ kind: 'mist_trader' }
			]
		});
		expect(mapPortals(m)).toEqual([
			{ kind: 'entrance', city: 'Fort Harrow' },
			{ kind: 'exit', city: 'Velmoor' },
			{ kind: 'place', place: 'smuggler_marketplace' },
			{ kind: 'place', place: 'mist_trader' }
		]);
	});

	it('places points of interest and spots on the minimap, and drops those outside it', () => {
		const m = map('1', { geometry: { minimapBoundsMin: '-100 -100', minimapBoundsMax: '100 100' } });
		const marks = minimapMarks(m, {
			pois: [
				{ ref: 'CAMP_PVE_RAID_1', pos: '50 12 -50', category: 'pve' },
				{ ref: 'EXIT_2', pos: '-100 0 100', category: 'exit' },
				{ ref: 'FAR', pos: '500 0 0', category: 'bank' },
				{ ref: 'BROKEN', pos: 'x', category: 'bank' }
			],
			spots: [
				{
					type: 'ore',
					density: 'high',
					tiers: [4, 5],
					points: [
						[0, 0],
						[200, 0]
					]
				}
			]
		});
		expect(marks.map((k) => [k.category, k.left, k.top])).toEqual([
			['pve-raid', 0.75, 0.25],
			['exit', 0, 1],
			['spot-ore', 0.5, 0.5]
		]);
		expect(marks[2].label).toBe('ore T4/5');
	});
});

describe('the world view', () => {
	it('turns the layout by 45° and stretches it 1.41 across', () => {
		const [x, y] = project(100, 0);
		expect(x).toBeCloseTo(100 * Math.SQRT1_2 * 1.41);
		expect(y).toBeCloseTo(100 * Math.SQRT1_2);
		expect(project(100, 100)[0]).toBeCloseTo(0);
	});

	it('fits the drawing into its box and zooms about a point, never past 40', () => {
		const bounds = { minX: -100, minY: -50, maxX: 100, maxY: 50 };
		const fit = fitTransform(bounds, 400, 400);
		expect(fit.scale).toBeCloseTo(1.88);
		expect(fit.x).toBeCloseTo(200);
		expect(fit.y).toBeCloseTo(200);
		const zoomed = zoomAt(fit, 2, 100, 100, 0.1);
		// The point under the cursor stays where it was.
		expect((100 - zoomed.x) / zoomed.scale).toBeCloseTo((100 - fit.x) / fit.scale);
		expect(zoomAt(fit, 1000, 0, 0, 0.1).scale).toBe(40);
		expect(zoomAt(fit, 0.0001, 0, 0, 0.5).scale).toBe(0.5);
		expect(fitTransform({ minX: 0, minY: 0, maxX: 0.001, maxY: 0.001 }, 400, 400).scale).toBe(40);
	});

	it('reads stored layers, falling back field by field', () => {
		expect(normaliseLayers(null)).toEqual({ colouring: 'quality', dungeons: false, labels: true, tiles: true });
		expect(normaliseLayers({ colouring: 'time', dungeons: 'yes', labels: false, tiles: false })).toEqual({
			colouring: 'time',
			dungeons: false,
			labels: false,
			tiles: false
		});
	});
});

describe('the zone catalogue', () => {
	it('looks maps up by index and pages them by type', () => {
		const maps = [
			map('0001'),
			map('0002', { type: 'SAFEAREA' }),
			map('TNL-001', { type: 'TUNNEL_LOW' }),
			map('0003', { type: 'SAFEAREA' })
		];
		const catalogue = zoneCatalogueOf(maps);
		expect(catalogue.byIndex(' tnl-001 ')?.index).toBe('TNL-001');
		expect(catalogue.byIndex('9999')).toBeNull();
		expect(catalogue.page({ type: 'SAFEAREA' })).toMatchObject({ total: 2, page: 1, size: 50 });
		expect(catalogue.page({ page: 2, size: 3 }).maps.map((m) => m.index)).toEqual(['0003']);
		expect(catalogue.page({ size: 0 }).size).toBe(1);
		expect(catalogue.page({ size: 500 }).size).toBe(200);
		expect(catalogue.page({ page: -3 }).page).toBe(1);
	});

	it('tries a failed load again on the next call', async () => {
		let calls = 0;
		setMapDataLoaders({
			catalogue: async () => {
				calls += 1;
				if (calls === 1) throw new Error('offline');
				return { default: JSON.stringify([map('0001')]) };
			}
		});
		await expect(loadZoneCatalogue()).rejects.toThrow('offline');
		expect((await loadZoneCatalogue()).maps).toHaveLength(1);
		setMapDataLoaders({
			catalogue: () => import('$lib/domain/game-data/generated/zones'),
			layers: () => import('$lib/domain/game-data/generated/map-layers'),
			layout: () => import('$lib/domain/game-data/generated/world-layout')
		});
	});

	// The sample world's map: the generator lays its country out as hexagons ringed by tier around six
	// cities, joins neighbours by roads and hangs tunnels, dungeons and expeditions off the open country.
	it('of the sample world describes every map and every exit leads to a map or a den', async () => {
		const catalogue = await loadZoneCatalogue();
		expect(catalogue.maps.length).toBeGreaterThan(40);
		for (const m of catalogue.maps) {
			const d = describeMap(m);
			expect(d.kind, m.index).not.toBeNull();
			expect(d.biome, m.index).not.toBeNull();
			if (m.type !== 'STARTINGCITY') expect(d.tier, m.index).toBeGreaterThanOrEqual(1);
			for (const exit of mapExits(m))
				if (exit.kind !== 'den') expect(catalogue.byIndex(exit.index), `${m.index} -> ${exit.index}`).not.toBeNull();
		}
		const colours = new Set(catalogue.maps.map((m) => describeMap(m).colour));
		expect([...colours].sort()).toEqual(['black', 'city', 'red', 'roads', 'safe', 'yellow']);
		expect(catalogue.maps.filter((m) => m.type === 'STARTINGCITY')).toHaveLength(6);
		// A black zone's depth is in its type and in its name alike.
		for (const m of catalogue.maps.filter((x) => x.type.startsWith('OPENPVP_BLACK_')))
			expect(m.technicalName.endsWith(`_Q${m.type.at(-1)}`)).toBe(true);
		expect(
			searchMaps(catalogue.maps, { query: '', colour: 'roads', tier: null, biome: 'avalon' }).length
		).toBeGreaterThan(0);
	});

	it('of the sample world draws every grid map and has layers for each map', async () => {
		const [catalogue, layout] = await Promise.all([loadZoneCatalogue(), loadWorldLayout()]);
		const drawn = drawWorld(layout);
		expect(drawn.zones.length).toBeGreaterThan(30);
		for (const z of drawn.zones) expect(catalogue.byIndex(z.index), z.index).not.toBeNull();
		expect(drawn.roads.filter((r) => r.kind === 'road').length).toBeGreaterThanOrEqual(drawn.zones.length - 1);
		expect(drawn.roads.some((r) => r.kind === 'tunnel')).toBe(true);
		const city = catalogue.maps.find((m) => m.type === 'STARTINGCITY')!;
		const layers = await loadMapLayers(city.index.toLowerCase());
		expect(layers.pois.some((p) => p.category === 'bank')).toBe(true);
		// Every exit of the city is a point on its minimap.
		expect(minimapMarks(city, layers).filter((m) => m.category === 'exit')).toHaveLength(mapExits(city).length);
		expect(await loadMapLayers('NO-SUCH-MAP')).toEqual({ pois: [], spots: [] });
	});
});
