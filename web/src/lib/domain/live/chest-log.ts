/**
 * The game's chest log, pasted by the user, held against the pickups the capture saw: per player and item,
 * what was looted and what was deposited.
 */
import type { Pickup } from './snapshot';

export interface ChestEntry {
	line: number;
	at: number | null;
	player: string;
	item: string;
	enchant: number;
	quality: number;
	amount: number;
}

export interface ChestError {
	line: number;
	text: string;
}

/** A line's cells: the double-quoted parts when it has quotes, else split at tabs or runs of two or more spaces. */
export function chestCells(line: string): string[] {
	if (line.includes('"')) return [...line.matchAll(/"((?:[^"]|"")*)"/g)].map((m) => m[1].replace(/""/g, '"').trim());
	return line.split(/\t| {2,}/).map((cell) => cell.trim());
}

const isNumber = (cell: string) => cell.trim() !== '' && Number.isFinite(Number(cell));

function integer(cell: string, min: number, max: number): number | null {
	if (!/^\d+$/.test(cell.trim())) return null;
	const n = Number(cell);
	return Number.isSafeInteger(n) && n >= min && n <= max ? n : null;
}

/** "month/day/year[ hour:minutes[:seconds]]" read as UTC; an impossible date gives no time. */
export function chestDate(cell: string): number | null {
	const m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$/.exec(cell.trim());
	if (!m) return null;
	const [month, day, year, hour = 0, minute = 0, second = 0] = m
		.slice(1)
		.map((part) => (part === undefined ? 0 : Number(part)));
	if (hour > 23 || minute > 59 || second > 59) return null;
	const at = Date.UTC(year, month - 1, day, hour, minute, second);
	const date = new Date(at);
	return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day ? at : null;
}

/** The log's entries; header lines and empty lines are skipped, an unreadable line becomes an error. */
export function parseChestLog(text: string): { entries: ChestEntry[]; errors: ChestError[] } {
	const entries: ChestEntry[] = [];
	const errors: ChestError[] = [];
	text.split(/\r?\n/).forEach((raw, index) => {
		const line = index + 1;
		if (!raw.trim()) return;
		const cells = chestCells(raw);
		if (cells.length >= 6 && cells.slice(3, 6).every((cell) => !isNumber(cell))) return;
		const [date = '', player = '', item = '', enchantCell = '', qualityCell = '', amountCell = ''] = cells;
		const enchant = integer(enchantCell, 0, 4);
		const quality = integer(qualityCell, 1, 5);
		const amount = integer(amountCell, 1, Number.MAX_SAFE_INTEGER);
		if (!player || !item || enchant === null || quality === null || amount === null) {
			errors.push({ line, text: raw.trim() });
			return;
		}
		entries.push({ line, at: chestDate(date), player, item, enchant, quality, amount });
	});
	return { entries, errors };
}

export type ChestStatus = 'missing' | 'extra' | 'deposited';

export interface ChestLine {
	key: string;
	itemId: string | null;
	name: string;
	looted: number;
	deposited: number;
	qualities: number[];
	status: ChestStatus;
	diff: number;
}

export interface ChestPlayer {
	player: string;
	lines: ChestLine[];
	missing: number;
	extra: number;
}

export interface ChestComparison {
	players: ChestPlayer[];
	entries: number;
	errors: ChestError[];
	unresolved: string[];
}

const withoutEnchant = (id: string) => id.replace(/@\d+$/, '');
const enchantOf = (id: string) => Number(/@(\d+)$/.exec(id)?.[1] ?? 0);

/**
 * Holds the kept entries against the shown pickups. `resolve` turns an item name into its id (null when no
 * table knows it); `follows` says whether a player the log names is one the page follows.
 */
export function compareChestLog(input: {
	entries: readonly ChestEntry[];
	errors: readonly ChestError[];
	pickups: readonly Pickup[];
	since: number;
	follows: (player: string) => boolean;
	resolve: (name: string) => string | null;
}): ChestComparison {
	const looters = new Set(input.pickups.map((p) => String(p.looter ?? '').toLowerCase()));
	const kept = input.entries.filter(
		(e) => (e.at === null || e.at >= input.since) && (looters.has(e.player.toLowerCase()) || input.follows(e.player))
	);
	const unresolved = new Set<string>();
	const players = new Map<string, { player: string; lines: Map<string, ChestLine> }>();
	const lineOf = (player: string, key: string, itemId: string | null, name: string) => {
		const id = player.toLowerCase();
		let entry = players.get(id);
		if (!entry) players.set(id, (entry = { player, lines: new Map() }));
		let line = entry.lines.get(key);
		if (!line)
			entry.lines.set(
				key,
				(line = { key, itemId, name, looted: 0, deposited: 0, qualities: [], status: 'deposited', diff: 0 })
			);
		return line;
	};
	for (const p of input.pickups) {
		if (p.silver === true || typeof p.itemId !== 'string' || !p.itemId) continue;
		const id = p.itemId.toUpperCase();
		const line = lineOf(String(p.looter ?? ''), `${withoutEnchant(id)}#${enchantOf(id)}`, id, String(p.name ?? id));
		line.looted += typeof p.quantity === 'number' && p.quantity > 0 ? p.quantity : 0;
	}
	for (const e of kept) {
		const resolved = input.resolve(e.item);
		if (resolved === null) unresolved.add(e.item.trim());
		const id = resolved === null ? null : e.enchant > 0 ? `${resolved}@${e.enchant}` : resolved;
		const key = id === null ? `?${e.item.trim().toLowerCase()}` : `${withoutEnchant(id)}#${e.enchant}`;
		const line = lineOf(e.player, key, id, e.item.trim());
		line.deposited += e.amount;
		if (!line.qualities.includes(e.quality)) line.qualities.push(e.quality);
	}
	const out: ChestPlayer[] = [...players.values()].map(({ player, lines }) => {
		const list = [...lines.values()].map((line) => ({
			...line,
			diff: line.deposited - line.looted,
			status: (line.deposited < line.looted
				? 'missing'
				: line.deposited > line.looted
					? 'extra'
					: 'deposited') as ChestStatus
		}));
		const sum = (status: ChestStatus) =>
			list.filter((l) => l.status === status).reduce((s, l) => s + Math.abs(l.diff), 0);
		return { player, lines: list, missing: sum('missing'), extra: sum('extra') };
	});
	out.sort((a, b) => Number(b.missing > 0) - Number(a.missing > 0) || a.player.localeCompare(b.player));
	return { players: out, entries: kept.length, errors: [...input.errors], unresolved: [...unresolved] };
}

/** A name-to-id index of item-name tables: names trimmed and lower-cased, the first id of a name wins. */
export function nameIndex(maps: readonly Record<string, { n?: string }>[]): Map<string, string> {
	const index = new Map<string, string>();
	for (const map of maps)
		for (const [id, entry] of Object.entries(map)) {
			if (id.startsWith('@') || typeof entry?.n !== 'string') continue;
			const name = entry.n.trim().toLowerCase();
			if (name && !index.has(name)) index.set(name, id);
		}
	return index;
}
