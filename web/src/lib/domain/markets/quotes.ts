/** Live quotes: the market orders that the capture sees, turned into prices per item, city and type. */
import { cityOfLocation, priceTypeOfOrderKind, type CityId } from './places';

export type QuoteType = 'Sell Order' | 'Buy Order';

export interface LiveQuote {
	key: string;
	id: string;
	cityId: CityId;
	type: QuoteType;
	quality: number;
	price: number;
	at: number;
}

export interface MarketRow {
	zone?: unknown;
	kind?: unknown;
	bestPrice?: unknown;
	item?: unknown;
	enchant?: unknown;
	quality?: unknown;
	observedAt?: unknown;
}

export function quoteKey(id: string, cityId: string, type: string, quality: number): string {
	return `${id}|${cityId}|${type}|${quality}`;
}

/** Market ids carry their enchantment as "@" and the level. */
const hasSuffix = (item: string) => /@\d+$/.test(item);

/** The quotes of captured market rows; of rows with the same key the latest (on ties the later) wins. */
export function quotesFromMarketRows(rows: readonly unknown[]): LiveQuote[] {
	const byKey = new Map<string, LiveQuote>();
	for (const raw of rows) {
		if (!raw || typeof raw !== 'object') continue;
		const row = raw as MarketRow;
		const cityId = cityOfLocation(row.zone);
		const type = priceTypeOfOrderKind(row.kind);
		const price = Math.round(Number(row.bestPrice));
		if (!cityId || !type || !(price > 0) || typeof row.item !== 'string') continue;
		const enchant = Number(row.enchant);
		const id = hasSuffix(row.item) || !(enchant > 0) ? row.item : `${row.item}@${Math.trunc(enchant)}`;
		const quality = Number.isInteger(row.quality) ? (row.quality as number) : 1;
		const at = typeof row.observedAt === 'number' && Number.isFinite(row.observedAt) ? row.observedAt : 0;
		const quote: LiveQuote = { key: quoteKey(id, cityId, type, quality), id, cityId, type, quality, price, at };
		const previous = byKey.get(quote.key);
		if (!previous || quote.at >= previous.at) byKey.set(quote.key, quote);
	}
	return [...byKey.values()];
}

/** The quotes newer than the time last applied for their key, and the map of applied times updated. */
export function freshQuotes(
	quotes: readonly LiveQuote[],
	applied: ReadonlyMap<string, number>
): { fresh: LiveQuote[]; applied: Map<string, number> } {
	const next = new Map(applied);
	const fresh: LiveQuote[] = [];
	for (const quote of quotes) {
		const before = next.get(quote.key);
		if (before === undefined || quote.at > before) {
			fresh.push(quote);
			next.set(quote.key, quote.at);
		}
	}
	return { fresh, applied: next };
}

/** Per key, the newer of the kept quote and the new one. */
export function mergeQuotes(map: ReadonlyMap<string, LiveQuote>, quotes: readonly LiveQuote[]): Map<string, LiveQuote> {
	const next = new Map(map);
	for (const quote of quotes) {
		const kept = next.get(quote.key);
		if (!kept || quote.at >= kept.at) next.set(quote.key, quote);
	}
	return next;
}

export type QuoteLookup = (
	id: string,
	cityId: string,
	type: QuoteType,
	quality?: number
) => { price: number; at: number } | null;

/**
 * A lookup over quotes: of the item's quotes in that city and type, those of the asked quality (else of
 * quality 4 or lower), the lowest quality first; nothing when its key is not allowed.
 */
export function quoteLookup(quotes: readonly LiveQuote[], allowed?: ReadonlySet<string>): QuoteLookup {
	const index = new Map<string, LiveQuote[]>();
	for (const q of quotes) {
		const key = `${q.id}|${q.cityId}|${q.type}`;
		const list = index.get(key) ?? [];
		list.push(q);
		index.set(key, list);
	}
	return (id, cityId, type, quality) => {
		const candidates = (index.get(`${id}|${cityId}|${type}`) ?? []).filter((q) =>
			quality === undefined ? q.quality <= 4 : q.quality === quality
		);
		if (candidates.length === 0) return null;
		const best = candidates.reduce((a, b) => (b.quality < a.quality ? b : a));
		if (allowed && !allowed.has(best.key)) return null;
		return { price: best.price, at: best.at };
	};
}

export interface PriceEntry {
	q: number;
	sellMin: number;
	sellMax: number;
	buyMin: number;
	buyMax: number;
}

export type PriceTable = Record<string, Record<string, PriceEntry[]>>;
export type TimeTable = Record<string, number>;

/** Applies quotes of wanted items to a price table; the input tables are left unchanged. */
export function applyQuotes(options: {
	priceTable: PriceTable;
	timeTable: TimeTable;
	quotes: readonly LiveQuote[];
	wanted: ReadonlySet<string>;
	cityOf: (cityId: CityId) => string;
}): { priceTable: PriceTable; timeTable: TimeTable } {
	const priceTable: PriceTable = { ...options.priceTable };
	const timeTable: TimeTable = { ...options.timeTable };
	const copied = new Set<string>();
	for (const quote of options.quotes) {
		if (!options.wanted.has(quote.id)) continue;
		const city = options.cityOf(quote.cityId);
		const cell = `${quote.id}|${city}`;
		if (!copied.has(cell)) {
			copied.add(cell);
			priceTable[quote.id] = { ...priceTable[quote.id] };
			priceTable[quote.id][city] = (priceTable[quote.id][city] ?? []).map((e) => ({ ...e }));
		}
		const entries = priceTable[quote.id][city];
		let entry = entries.find((e) => e.q === quote.quality);
		if (!entry) {
			entry = { q: quote.quality, sellMin: 0, sellMax: 0, buyMin: 0, buyMax: 0 };
			entries.push(entry);
		}
		if (quote.type === 'Sell Order') entry.sellMin = entry.sellMax = quote.price;
		else entry.buyMin = entry.buyMax = quote.price;
		timeTable[cell] = Math.max(timeTable[cell] ?? 0, quote.at);
	}
	return { priceTable, timeTable };
}
