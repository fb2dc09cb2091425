/**
 * Specialization levels and what they are worth: the focus a craft still costs and the quality points of a
 * node, and the specialization board the live capture read from the game, checked and compared with the
 * stored levels.
 */
import { num } from './numbers';

export interface SpecNode {
	id: string;
	focusCostReduction?: number | null;
	craftQuality?: number | null;
	farmingFocusCostReduction?: number | null;
}

export interface SpecFamily {
	id: string;
	mastery?: SpecNode | null;
	specs: SpecNode[];
}

/** Own bonus per level of a node, and whether it counts in its family's shared bonus. */
const OWN_BONUS: Readonly<Record<string, { focus: number; quality: number; shared: boolean }>> = {
	CRAFT_CAPE_CAPE: { focus: 370, quality: 9, shared: false },
	CRAFT_BAG_BAG: { focus: 340, quality: 8.3, shared: false },
	CRAFT_BAG_INSIGHT: { focus: 310, quality: 7.5, shared: true }
};
const DEFAULT_OWN = { focus: 250, quality: 6, shared: true };
const ownOf = (id: string) => OWN_BONUS[id] ?? DEFAULT_OWN;

export { maxLevelOf } from '$lib/domain/game-data/spec-levels';
const levelAt = (levelOf: (id: string) => number, id: string) =>
	Math.min(100, Math.max(0, Math.round(num(levelOf(id)))));

export interface SpecEffect {
	focusPoints: number;
	focusPct: number;
	qualityPoints: number;
	rerollChance: number;
	hasQuality: boolean;
}

/** The effect of a specialization node: its own bonus, plus the shared bonus of its family's mastery and counted nodes. */
export function specEffect(family: SpecFamily, node: SpecNode, levelOf: (id: string) => number): SpecEffect {
	if (node.farmingFocusCostReduction !== null && node.farmingFocusCostReduction !== undefined) {
		const points =
			num(family.mastery?.farmingFocusCostReduction) * (family.mastery ? levelAt(levelOf, family.mastery.id) : 0) +
			num(node.farmingFocusCostReduction) * levelAt(levelOf, node.id);
		return {
			focusPoints: Math.round(points),
			focusPct: 100 * 0.5 ** (points / 100),
			qualityPoints: 0,
			rerollChance: 0,
			hasQuality: false
		};
	}
	const own = ownOf(node.id);
	const hasQuality = node.craftQuality !== null && node.craftQuality !== undefined;
	const level = levelAt(levelOf, node.id);
	let focus = own.focus * level;
	let quality = hasQuality ? own.quality * level : 0;
	for (const other of [...(family.mastery ? [family.mastery] : []), ...family.specs]) {
		if (other !== family.mastery && !ownOf(other.id).shared) continue;
		const l = levelAt(levelOf, other.id);
		focus += num(other.focusCostReduction) * 100 * l;
		quality += num(other.craftQuality) * l;
	}
	return {
		focusPoints: Math.round(focus),
		focusPct: 100 * 0.5 ** (focus / 10000),
		qualityPoints: Math.round(quality),
		rerollChance: quality / 100,
		hasQuality
	};
}

export interface Board {
	seenAt: number;
	player: string | null;
	levels: [number, number][];
	completed: number[];
}

const whole = (v: unknown, lo: number, hi: number): v is number =>
	Number.isInteger(v) && (v as number) >= lo && (v as number) <= hi;

/** The board as the capture delivers it, checked: no board when its shape is wrong; bad entries dropped. */
export function readBoard(value: unknown): Board | null {
	if (!value || typeof value !== 'object') return null;
	const b = value as Record<string, unknown>;
	if (
		typeof b.seenAt !== 'number' ||
		!Number.isFinite(b.seenAt) ||
		!Array.isArray(b.levels) ||
		!Array.isArray(b.completed)
	)
		return null;
	return {
		seenAt: b.seenAt,
		player: typeof b.player === 'string' && b.player !== '' ? b.player : null,
		levels: b.levels
			.filter((e): e is [number, number] => Array.isArray(e) && whole(e[0], 0, 65535) && whole(e[1], 0, 100))
			.map(([n, l]) => [n, l]),
		completed: b.completed.filter((n): n is number => whole(n, 0, 65535))
	};
}

const SKIPPED_NUMBERS = new Set([409, 458, 504, 564, 601, 602, 640, 650]);

/** The board numbers of the crafting and farming nodes: sorted ids from 280 up, skipping the unused numbers. */
export function nodeNumbers(nodeIds: readonly string[]): Map<number, string> {
	const out = new Map<number, string>();
	let n = 280;
	for (const id of [...nodeIds].sort()) {
		while (SKIPPED_NUMBERS.has(n)) n++;
		out.set(n++, id);
	}
	return out;
}

/** Every known node's level on the board: 0, the level it gives, or 100 for a completed node. */
export function boardLevels(board: Board, numbers: ReadonlyMap<number, string>): Map<string, number> {
	const levels = new Map<string, number>([...numbers.values()].map((id) => [id, 0]));
	for (const [n, level] of board.levels) {
		const id = numbers.get(n);
		if (id) levels.set(id, level);
	}
	for (const n of board.completed) {
		const id = numbers.get(n);
		if (id) levels.set(id, 100);
	}
	return levels;
}

export function boardChanges(
	levels: ReadonlyMap<string, number>,
	stored: (id: string) => number
): { nodeId: string; from: number; to: number }[] {
	const out: { nodeId: string; from: number; to: number }[] = [];
	for (const [nodeId, to] of levels) {
		const from = num(stored(nodeId));
		if (from !== to) out.push({ nodeId, from, to });
	}
	return out;
}

/**
 * The board sync's state: the board held, and the `seenAt` last applied or dismissed. A board that was
 * answered already shows no banner again; a newer one does.
 */
export class BoardState {
	board: Board | null = null;
	checked = false;
	handled: number | null = null;

	constructor(
		private readonly numbers: ReadonlyMap<number, string>,
		private readonly stored: (id: string) => number
	) {}

	/** Keeps a valid answer whose `seenAt` differs from the board held; the sync counts as checked either way. */
	receive(answer: unknown): void {
		const board = readBoard(answer);
		if (board && board.seenAt !== this.board?.seenAt) this.board = board;
		this.checked = true;
	}

	get changes() {
		return this.board ? boardChanges(boardLevels(this.board, this.numbers), this.stored) : [];
	}
	get pending() {
		return !!this.board && this.changes.length > 0 && this.board.seenAt !== this.handled;
	}
	get synced() {
		return !!this.board && this.changes.length === 0;
	}
	get missing() {
		return this.checked && !this.board;
	}
	otherCharacter(active: string | null): string | null {
		const player = this.board?.player;
		if (!player || !active) return null;
		return player.trim().toLowerCase() === active.trim().toLowerCase() ? null : player;
	}

	/** The changed levels to write in one update; the board counts as answered. */
	apply(): Record<string, number> {
		const levels = Object.fromEntries(this.changes.map((c) => [c.nodeId, c.to]));
		this.handled = this.board?.seenAt ?? this.handled;
		return levels;
	}

	dismiss(): void {
		this.handled = this.board?.seenAt ?? this.handled;
	}
}
