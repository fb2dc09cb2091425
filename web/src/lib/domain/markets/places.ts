/** Market places, qualities and price types shared by the market tools. */
export const MARKET_PLACES = [
	{ id: 'caerleon', abbreviation: 'CAE', name: 'Caerleon' },
	{ id: 'bridgewatch', abbreviation: 'BRW', name: 'Bridgewatch' },
	{ id: 'fort_sterling', abbreviation: 'FST', name: 'Fort Sterling' },
	{ id: 'lymhurst', abbreviation: 'LYM', name: 'Lymhurst' },
	{ id: 'martlock', abbreviation: 'MAR', name: 'Martlock' },
	{ id: 'thetford', abbreviation: 'THT', name: 'Thetford' },
	{ id: 'brecilien', abbreviation: 'BRC', name: 'Brecilien' },
	{ id: 'black_market', abbreviation: 'BM', name: 'Black Market' }
] as const;

export type CityId = (typeof MARKET_PLACES)[number]['id'];

export const CITY_IDS: readonly CityId[] = MARKET_PLACES.map((p) => p.id);
export const BLACK_MARKET: CityId = 'black_market';
export const CITY_IDS_WITHOUT_BLACK_MARKET: readonly CityId[] = CITY_IDS.filter((id) => id !== BLACK_MARKET);
export const CITY_NAMES: readonly string[] = MARKET_PLACES.map((p) => p.name);
export const ROYAL_CITIES: readonly CityId[] = ['martlock', 'bridgewatch', 'lymhurst', 'fort_sterling', 'thetford'];
export const DEFAULT_CITY: CityId = 'lymhurst';

const names = new Map<string, string>(MARKET_PLACES.map((p) => [p.id, p.name]));

/** The name of a place; the id itself when unknown. */
export function cityName(id: string): string {
	return names.get(id) ?? id;
}

const REFINING: [string, CityId][] = [
	['METALBAR', 'thetford'],
	['PLANK', 'fort_sterling'],
	['STONEBLOCK', 'bridgewatch'],
	['LEATHER', 'martlock'],
	['CLOTH', 'lymhurst']
];

/** The city with the refining bonus for a resource, by the first pattern found in its id. */
export function refiningCity(itemId: string): CityId {
	const upper = itemId.toUpperCase();
	return REFINING.find(([pattern]) => upper.includes(pattern))?.[1] ?? DEFAULT_CITY;
}

export const QUALITIES = [1, 2, 3, 4, 5] as const;
export type Quality = (typeof QUALITIES)[number];

const QUALITY_KEYS = ['normal', 'good', 'outstanding', 'excellent', 'masterpiece'] as const;

export function qualityLabelKey(quality: number): string {
	return `crafting.quality.${QUALITY_KEYS[quality - 1] ?? QUALITY_KEYS[0]}`;
}

export function qualityShortLabel(quality: number): string {
	return `Q${quality}`;
}

export const PRICE_TYPES = ['Sell Order', 'Buy Order', 'Estimation', 'Avg'] as const;
export type PriceType = (typeof PRICE_TYPES)[number];

const PRICE_TYPE_KEYS: Record<PriceType, string> = {
	'Sell Order': 'crafting.priceTypes.sellOrder',
	'Buy Order': 'crafting.priceTypes.buyOrder',
	Estimation: 'crafting.priceTypes.estimation',
	Avg: 'crafting.priceTypes.avg'
};

/** A "Buy Order" price that is what one gets by selling at once reads as an instant sale. */
export function priceTypeLabelKey(type: PriceType, instantSell = false): string {
	if (type === 'Buy Order' && instantSell) return 'crafting.priceTypes.instantSell';
	return PRICE_TYPE_KEYS[type];
}

/** The game's market location ids, compared as text. */
const LOCATIONS: Readonly<Record<string, CityId>> = {
	'0007': 'thetford',
	'0301': 'thetford',
	'1002': 'lymhurst',
	'1301': 'lymhurst',
	'2004': 'bridgewatch',
	'2301': 'bridgewatch',
	'3008': 'martlock',
	'3301': 'martlock',
	'4002': 'fort_sterling',
	'4301': 'fort_sterling',
	'3005': 'caerleon',
	'3013-Auction2': 'caerleon',
	'3003': 'black_market',
	'5003': 'brecilien'
};

export function cityOfLocation(location: unknown): CityId | null {
	if (typeof location !== 'string' && typeof location !== 'number') return null;
	return LOCATIONS[String(location)] ?? null;
}

/** The capture's order kinds: an "offer" is a sell order, a "request" a buy order. */
export function priceTypeOfOrderKind(kind: unknown): 'Sell Order' | 'Buy Order' | null {
	return kind === 'offer' ? 'Sell Order' : kind === 'request' ? 'Buy Order' : null;
}
