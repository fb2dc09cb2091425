/** Fixed English sample data of the component gallery. */

export interface SampleRow {
	id: string;
	item: string;
	tier: number;
	city: string;
	profit: number | null;
	margin: number | null;
	volume: number;
}

const CITIES = ['Lymhurst', 'Martlock', 'Bridgewatch', 'Thetford', 'Fort Sterling', 'Caerleon'];
const ITEMS = [
	'Adept’s Broadsword',
	'Expert’s Leather Jacket',
	'Master’s Bag',
	'Grandmaster’s Cloth Robe',
	'Journeyman’s Planks',
	'Expert’s Healing Potion',
	'Adept’s Fire Staff',
	'Elder’s Soldier Boots',
	'Master’s Great Hammer',
	'Expert’s Cleric Cowl',
	'Adept’s Steel Bar',
	'Master’s Avalonian Energy'
];

export const SAMPLE_ROWS: SampleRow[] = ITEMS.map((item, i) => ({
	id: `row-${i}`,
	item,
	tier: 4 + (i % 5),
	city: CITIES[i % CITIES.length],
	profit: i % 7 === 3 ? null : Math.round(((i * 7919) % 180000) - 40000),
	margin: i % 7 === 3 ? null : Math.round((((i * 31) % 45) - 10) * 10) / 10,
	volume: 40 + ((i * 37) % 900)
}));

/** Two weeks of an average price. */
export const SAMPLE_SERIES = [1180, 1210, 1195, 1240, 1262, 1250, 1301, 1288, 1325, 1356, 1340, 1392, 1410, 1436];
