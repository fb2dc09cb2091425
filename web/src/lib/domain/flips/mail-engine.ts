/**
 * The sale-mail engine: holds the mails the capture reported, applies them to the flip lots one application
 * at a time, and hands the mails whose effects could not be sent to the caller's `keep`.
 */
import type { Lot } from './lots';
import { mailSource, matchMail, planMails, receiveMails, type MailPlan, type MailState, type SaleMail } from './mails';

/** What the engine needs of the flip-lots store. */
export interface FlipLotsPort {
	load(): Promise<void>;
	reload(): Promise<void>;
	list(): readonly Lot[];
	premium(): boolean;
	/** The sources among the given ones that the lots already hold. */
	knownSources(sources: readonly string[]): Promise<Set<string>>;
	/** Writes the plans; answers the sources that could not be sent. */
	writePlans(plans: readonly MailPlan[]): Promise<string[]>;
	/** Calls back on every change of the lots; returns the unsubscribe. */
	onChange(listener: () => void): () => void;
}

/** Device storage of the held mails and consumed stamps, and the auto-apply setting. */
export interface MailStoragePort {
	readState(): Promise<MailState | null>;
	writeState(state: MailState): Promise<void>;
	readAutoApply(): Promise<unknown>;
	writeAutoApply(on: boolean): Promise<void>;
}

export type MailSubscribe = (onBatch: (mails: SaleMail[]) => void) => () => void;

export class MailEngine {
	#state: MailState = { mails: [], consumed: {} };
	#autoApply = true;
	#loaded: Promise<void> | null = null;
	#isLoaded = false;
	#queue: Promise<unknown> = Promise.resolve();
	#keep: (mails: SaleMail[]) => void = () => {};

	constructor(
		private readonly lots: FlipLotsPort,
		private readonly storage: MailStoragePort,
		private readonly now: () => number,
		private readonly log: (message: string, error: unknown) => void
	) {}

	get autoApply(): boolean {
		return this.#autoApply;
	}

	get held(): readonly SaleMail[] {
		return this.#state.mails;
	}

	/** Sold mails not yet used that would match an open lot now. */
	get pendingCount(): number {
		const lots = this.lots.list();
		return this.#state.mails.filter(
			(m) =>
				m.kind === 'sold' &&
				this.#state.consumed[mailSource(m)] === undefined &&
				matchMail(m, lots).allocations.length > 0
		).length;
	}

	load(): Promise<void> {
		this.#loaded ??= (async () => {
			await this.lots.load();
			const setting = await this.storage.readAutoApply();
			this.#autoApply = typeof setting === 'boolean' ? setting : true;
			const stored = await this.storage.readState();
			if (stored) {
				// Mails received while loading are merged with the stored ones.
				const merged = receiveMails(stored, this.#state.mails, new Set(), this.now());
				this.#state = merged.state;
			}
			this.#isLoaded = true;
			this.lots.onChange(() => {
				if (this.#state.mails.length > 0) void this.#enqueue(false);
			});
			await this.#enqueue(false);
		})();
		return this.#loaded;
	}

	connect(subscribe: MailSubscribe, options: { keep: (mails: SaleMail[]) => void }): () => void {
		this.#keep = options.keep;
		void this.load();
		return subscribe((batch) => void this.receive(batch));
	}

	async receive(batch: readonly SaleMail[]): Promise<void> {
		const known = this.#isLoaded ? await this.lots.knownSources(batch.map(mailSource)) : new Set<string>();
		const { state, grew } = receiveMails(this.#state, batch, known, this.now());
		this.#state = state;
		if (this.#isLoaded) await this.storage.writeState(state);
		if (grew && this.#isLoaded) await this.#enqueue(false);
	}

	async setAutoApply(on: boolean): Promise<void> {
		this.#autoApply = on;
		await this.storage.writeAutoApply(on);
		if (on && this.#isLoaded) await this.#enqueue(false);
	}

	/** Applies the given mails again even with the setting off; answers the sources still not sent. */
	async replay(mails: readonly SaleMail[]): Promise<string[]> {
		await this.load();
		await this.lots.reload();
		const consumed = { ...this.#state.consumed };
		for (const m of mails) delete consumed[mailSource(m)];
		this.#state = { mails: this.#state.mails, consumed };
		this.#state = receiveMails(this.#state, mails, new Set(), this.now()).state;
		return (await this.#enqueue(true)) ?? [];
	}

	applyAll(): Promise<string[] | undefined> {
		return this.#enqueue(true);
	}

	whenIdle(): Promise<void> {
		return this.#queue.then(() => undefined);
	}

	#enqueue(force: boolean): Promise<string[] | undefined> {
		const run = this.#queue.then(() => this.#apply(force));
		this.#queue = run.catch((error) => this.log('Applying sale mails failed:', error));
		return run.catch(() => undefined);
	}

	async #apply(force: boolean): Promise<string[]> {
		if (this.#state.mails.length === 0 || !(force || this.#autoApply)) return [];
		const before = this.#state;
		const known = await this.lots.knownSources(before.mails.map(mailSource));
		const result = planMails({
			state: before,
			lots: this.lots.list(),
			known,
			premium: this.lots.premium(),
			now: this.now()
		});
		const unsent = result.plans.length > 0 ? await this.lots.writePlans(result.plans) : [];
		const failed = new Set(unsent);
		const consumed = { ...result.state.consumed };
		const kept = before.mails.filter((m) => failed.has(mailSource(m)));
		// Mails whose effects could not be sent are handed on, not held again, so they are not written twice.
		if (kept.length > 0) this.#keep(kept);
		this.#state = { mails: result.state.mails, consumed };
		if (JSON.stringify(before) !== JSON.stringify(this.#state)) await this.storage.writeState(this.#state);
		return unsent;
	}
}
