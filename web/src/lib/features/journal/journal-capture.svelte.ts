/**
 * The journal capture client: reads the Tolvane Journal from the capture session when the game shows it,
 * and keeps it as the journal of the character it belongs to.
 */
import * as v from 'valibot';
import { readOrNull } from '$lib/platform/schemas';
import { readCapturedJournal, type StoredJournal } from './journal';

export const LATE_READ_MS = 600_000;

export interface JournalCapturePorts {
	desktop: boolean;
	captureJournal: () => Promise<unknown>;
	/** The account's active character, or null when none is chosen. */
	activeCharacter: () => string | null;
	loadJournal: (character: string | null) => Promise<StoredJournal | null>;
	saveJournal: (character: string | null, journal: StoredJournal) => Promise<void>;
	setTimer: (run: () => void, ms: number) => unknown;
	clearTimer: (timer: unknown) => void;
}

/** The snapshot's summary of the last journal seen. */
/** The snapshot's journal summary: when it was read and changed, whose, and how many entries are done. */
const journalSeenSchema = v.object({
	seenAt: v.number(),
	updatedAt: v.number(),
	player: v.string(),
	completed: v.fallback(v.number(), 0)
});
export type JournalSeen = v.InferOutput<typeof journalSeenSchema>;

const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export class JournalCapture {
	/** The journal shown: the active character's stored one, or a fresh read of theirs. */
	journal = $state.raw<StoredJournal | null>(null);
	/** The last journal read, whoever it belongs to. */
	held = $state.raw<StoredJournal | null>(null);
	readonly #ports: JournalCapturePorts;
	#reading: Promise<boolean> | null = null;
	#again = false;
	#last: JournalSeen | null = null;
	#lateTimer: unknown = null;

	constructor(ports: JournalCapturePorts) {
		this.#ports = ports;
	}

	/** The other character whose journal was read, when it is not the active one. */
	get otherPlayer(): string | null {
		const held = this.held;
		if (!held) return null;
		const active = this.#ports.activeCharacter();
		return active === null || sameName(active, held.player) ? null : held.player;
	}

	/** Loads the active character's stored journal. */
	async load(): Promise<void> {
		const character = this.#ports.activeCharacter();
		this.journal = await this.#ports.loadJournal(character);
		await this.#keepHeld();
	}

	/** One read at a time; a read asked for meanwhile runs once after the current one. */
	read(): Promise<boolean> {
		if (!this.#ports.desktop) return Promise.resolve(false);
		if (this.#reading) {
			this.#again = true;
			return this.#reading;
		}
		this.#reading = (async () => {
			let ok: boolean;
			do {
				this.#again = false;
				ok = await this.#readOnce();
			} while (this.#again);
			this.#reading = null;
			return ok;
		})();
		return this.#reading;
	}

	async #readOnce(): Promise<boolean> {
		try {
			const journal = readCapturedJournal(await this.#ports.captureJournal());
			if (!journal) throw new Error('unreadable answer');
			this.held = journal;
			await this.#keepHeld();
			return true;
		} catch (error) {
			console.error('Tolvane Journal not read:', error);
			return false;
		}
	}

	/** Stores the held journal for its character once that character is the active one. */
	async #keepHeld(): Promise<void> {
		const held = this.held;
		if (!held) return;
		const active = this.#ports.activeCharacter();
		if (active !== null && !sameName(active, held.player)) return;
		this.journal = held;
		await this.#ports.saveJournal(active, held);
	}

	/** Called when the active character changes: its journal is loaded, or the held one kept for it. */
	activeCharacterChanged(): Promise<void> {
		return this.load();
	}

	/** Follows the snapshot's journal summary while the capture runs. */
	connect(seen: JournalSeen | null): void {
		if (!seen) return;
		const last = this.#last;
		if (
			last &&
			last.updatedAt === seen.updatedAt &&
			last.seenAt === seen.seenAt &&
			last.completed === seen.completed &&
			last.player === seen.player
		)
			return;
		this.#last = seen;
		if (!last || last.seenAt !== seen.seenAt || last.completed !== seen.completed || last.player !== seen.player) {
			this.#cancelLate();
			void this.read();
			return;
		}
		// Only the progress moved: read it later, once, rather than at every step of play.
		if (this.#lateTimer === null)
			this.#lateTimer = this.#ports.setTimer(() => {
				this.#lateTimer = null;
				void this.read();
			}, LATE_READ_MS);
	}

	#cancelLate() {
		if (this.#lateTimer !== null) this.#ports.clearTimer(this.#lateTimer);
		this.#lateTimer = null;
	}
}

/** The snapshot's journal summary, or null when it lacks one. */
export const journalSeen = (raw: unknown): JournalSeen | null => readOrNull(journalSeenSchema, raw);
