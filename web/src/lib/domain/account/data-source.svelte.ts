/**
 * Where the account data lives at this moment: on the server while the account is signed in, the server
 * answers and the tab's data has been taken into the account ("server"), in the tab otherwise ("session").
 * Refresh, check, adoption and the end of a session each run at most once at a time; every change of
 * account and every sign-out grows `epoch`, so that answers meant for an account that is gone are dropped.
 */
export type Mode = 'server' | 'session';

export const RETRY_MS = 30000;
export const LAST_ACCOUNT_KEY = 'tq-manager:last-account';

export interface TabSide {
	owner(): string | null;
	setOwner(account: string | null): void;
	/** Clears the tab's account data; with `keepUnsent` the list of units not yet sent stays. */
	clear(keepUnsent: boolean): void;
	/**
	 * The account signed out and no longer owns the tab: its copy is cleared, or, where the device keeps what
	 * the user sees (the desktop program), kept as the device's, remembering the account it came from.
	 */
	leave(account: string): void;
	hasUnsent(): boolean;
	asideAccount(): string | null;
	restoreAside(): void;
	dropAside(): void;
	setAside(account: string): void;
	/** Carries the tab's data into the account. */
	carry(account: string, carry: boolean): Promise<{ unreachable: boolean }>;
}

export interface DataSourceDeps {
	health(): Promise<boolean>;
	/** Who the server says is signed in; throws when it cannot tell. */
	session(): Promise<{ id: string } | null>;
	/** False on the desktop when no token is kept: nobody is signed in and nothing is asked. */
	hasToken?(): Promise<boolean>;
	tab: TabSide;
	device: { get(key: string): string | null; set(key: string, value: string): void; remove(key: string): void };
	setTimer(run: () => void, ms: number): unknown;
	clearTimer(timer: unknown): void;
	onOnline?(listener: () => void): () => void;
	log?(message: string, error: unknown): void;
	now?(): number;
}

class SessionUnreadable extends Error {
	constructor(readonly lastAccount: string | null) {
		super('The session could not be read');
	}
}

export class DataSource {
	#signedIn = $state(false);
	#reachable = $state<boolean | null>(null);
	#adopted = $state(false);
	started = $state(false);
	#expired = $state(false);
	#epoch = $state(0);
	account = $state<string | null>(null);
	#movers = new Set<() => void>();
	#moveTold = false;
	#confirmed = false;
	#budgetEnd = 0;
	#timer: unknown = null;
	#serverBack = new Set<() => void | Promise<void>>();
	#stopOnline: (() => void) | null = null;
	#refreshing: Promise<void> | null = null;
	#again = false;
	#checking: Promise<void> | null = null;
	#adopting: Promise<boolean> | null = null;
	#ending: Promise<void> | null = null;
	#ready: Promise<void> | null = null;
	#lastSession: string | null | undefined = undefined;
	readonly #deps: DataSourceDeps;
	readonly #log: (message: string, error: unknown) => void;

	constructor(deps: DataSourceDeps) {
		this.#deps = deps;
		this.#log = deps.log ?? ((message, error) => console.error(message, error));
	}

	get signedIn(): boolean {
		return this.#signedIn;
	}
	set signedIn(value: boolean) {
		if (value !== this.#signedIn) this.#move(() => (this.#signedIn = value));
	}
	get reachable(): boolean | null {
		return this.#reachable;
	}
	set reachable(value: boolean | null) {
		if (value !== this.#reachable) this.#move(() => (this.#reachable = value));
	}
	get adopted(): boolean {
		return this.#adopted;
	}
	set adopted(value: boolean) {
		if (value !== this.#adopted) this.#move(() => (this.#adopted = value));
	}
	get expired(): boolean {
		return this.#expired;
	}
	set expired(value: boolean) {
		if (value !== this.#expired) this.#move(() => (this.#expired = value));
	}
	get epoch(): number {
		return this.#epoch;
	}
	set epoch(value: number) {
		if (value !== this.#epoch) this.#move(() => (this.#epoch = value));
	}

	/**
	 * Calls the listener, once per turn of the event loop at most, after where the account data lives may
	 * have moved (sign-in, sign-out, another account, the server away or back, an adoption).
	 */
	onMove(listener: () => void): () => void {
		this.#movers.add(listener);
		return () => this.#movers.delete(listener);
	}

	#move(change: () => void): void {
		change();
		if (this.#moveTold) return;
		this.#moveTold = true;
		queueMicrotask(() => {
			this.#moveTold = false;
			for (const listener of [...this.#movers]) listener();
		});
	}

	get mode(): Mode {
		return this.signedIn && this.reachable === true && this.#confirmed && this.adopted ? 'server' : 'session';
	}

	modeFor(_resource: string): Mode {
		return this.mode;
	}

	get degraded(): boolean {
		return this.reachable === false;
	}

	holds(_resource: string): boolean {
		return this.signedIn && !this.expired;
	}

	awaits(_resource: string): boolean {
		return !this.started || (this.signedIn && !this.expired && !this.degraded && this.mode !== 'server');
	}

	get whenAdopted(): Promise<boolean> | null {
		return this.#adopting;
	}

	/** The first refresh, once. */
	ready(): Promise<void> {
		this.#ready ??= this.refresh().finally(() => (this.started = true));
		return this.#ready;
	}

	refresh(): Promise<void> {
		if (this.#refreshing) {
			this.#again = true;
			return this.#refreshing;
		}
		this.#refreshing = (async () => {
			do {
				this.#again = false;
				await this.#refreshOnce();
			} while (this.#again);
		})().finally(() => (this.#refreshing = null));
		return this.#refreshing;
	}

	async #whoIsSignedIn(): Promise<string | null> {
		if (this.#deps.hasToken && !(await this.#deps.hasToken())) return null;
		let answer: { id: string } | null;
		try {
			answer = await this.#deps.session();
		} catch {
			throw new SessionUnreadable(this.#deps.device.get(LAST_ACCOUNT_KEY));
		}
		const id = answer?.id ?? null;
		if (id !== this.#lastSession) {
			this.#lastSession = id;
			if (id === null) this.#deps.device.remove(LAST_ACCOUNT_KEY);
			else this.#deps.device.set(LAST_ACCOUNT_KEY, id);
		}
		return id;
	}

	async #refreshOnce(): Promise<void> {
		this.#stopOnline ??= this.#deps.onOnline?.(() => this.#backOnline()) ?? (() => {});
		let who: string | null;
		let failed = false;
		try {
			who = await this.#whoIsSignedIn();
		} catch (error) {
			failed = true;
			who = this.#deps.tab.owner() ?? (error instanceof SessionUnreadable ? error.lastAccount : null);
		}
		const wasConfirmed = this.#confirmed && this.account === who;
		if (who !== this.account) {
			this.adopted = false;
			this.#confirmed = false;
			if (this.account !== null) this.epoch++;
			this.account = who;
		}
		if (who === null) {
			this.#resetSignedOut(false);
			if (failed) void this.#signedOutHealth();
			return;
		}
		this.expired = false;
		this.signedIn = true;
		await this.#check();
		if (wasConfirmed && this.reachable === true) {
			try {
				const again = await this.#whoIsSignedIn();
				if (again !== who) return this.#refreshOnce();
			} catch {
				// A failed second look keeps what the check found.
			}
		}
		if (this.signedIn && this.reachable === true && !this.adopted) {
			if (!(await this.#adopt(false))) {
				this.reachable = false;
				this.#schedule(() => void this.#check());
			}
		}
	}

	#check(): Promise<void> {
		this.#checking ??= this.#checkOnce().finally(() => (this.#checking = null));
		return this.#checking;
	}

	async #checkOnce(): Promise<void> {
		let healthy = await this.#deps.health().catch(() => false);
		if (this.signedIn && !this.#confirmed && healthy) {
			try {
				const session = await this.#deps.session();
				if (session && session.id === this.account) this.#confirmed = true;
				else if (session) {
					// Another account signed in elsewhere: read who it is from the start.
					void this.refresh();
					return;
				} else {
					await this.reportUnauthorized();
					return;
				}
			} catch {
				healthy = false;
			}
		}
		const wasDown = this.reachable === false;
		this.reachable = healthy;
		this.#cancelTimer();
		if (healthy && (wasDown || !this.adopted)) {
			if (wasDown) this.adopted = false;
			if (await this.#adopt(wasDown)) {
				if (wasDown) await this.#tellServerBack();
			} else this.reachable = false;
		}
		if (this.reachable === false && this.signedIn) this.#schedule(() => void this.#check());
	}

	async #tellServerBack(): Promise<void> {
		for (const listener of [...this.#serverBack]) {
			try {
				await listener();
			} catch (error) {
				this.#log('Reloading from the server failed:', error);
			}
		}
	}

	#adopt(wasDown: boolean): Promise<boolean> {
		this.#adopting ??= this.#adoptOnce(wasDown).finally(() => (this.#adopting = null));
		return this.#adopting;
	}

	async #adoptOnce(wasDown: boolean): Promise<boolean> {
		const account = this.account;
		if (account === null) return false;
		const tab = this.#deps.tab;
		try {
			const aside = tab.asideAccount();
			if (aside === account) tab.restoreAside();
			else if (aside !== null) tab.dropAside();
		} catch (error) {
			this.#log('Giving back what the tab kept aside failed:', error);
		}
		const owner = tab.owner();
		if (owner !== null && owner !== account) tab.clear(false);
		else if (owner === account && wasDown) tab.clear(true);
		if (owner !== account || tab.hasUnsent()) {
			try {
				const result = await tab.carry(account, owner !== account);
				if (result.unreachable) return false;
			} catch (error) {
				this.#log("Carrying the tab's data into the account failed:", error);
				return false;
			}
		}
		if (!this.signedIn || this.account !== account) return false;
		tab.setOwner(account);
		this.adopted = true;
		return true;
	}

	#resetSignedOut(keepCopy: boolean): void {
		if (this.signedIn || this.#deps.tab.owner() !== null) this.epoch++;
		this.signedIn = false;
		this.reachable = null;
		this.#confirmed = false;
		this.adopted = false;
		this.#cancelTimer();
		// A tab without an owner holds what was made while signed out: that is the user's, never cleared here.
		const owner = this.#deps.tab.owner();
		if (!keepCopy && owner !== null) this.#deps.tab.leave(owner);
	}

	/** The session has ended: the tab's data is set aside for its account and the page is signed out. */
	reportUnauthorized(): Promise<void> {
		if (!this.signedIn) return Promise.resolve();
		this.#ending ??= (async () => {
			let keep = false;
			const owner = this.#deps.tab.owner();
			if (owner !== null) {
				try {
					this.#deps.tab.setAside(owner);
				} catch (error) {
					this.#log("Keeping the tab's copy aside failed:", error);
					keep = true;
				}
			}
			this.expired = true;
			this.#resetSignedOut(keep);
		})().finally(() => (this.#ending = null));
		return this.#ending;
	}

	/** A request found the server down: look again (only while signed in). */
	reportFailure(): Promise<void> {
		return this.signedIn ? this.#check() : Promise.resolve();
	}

	reportIngestBudget(until: number): boolean {
		if (until <= this.#budgetEnd) return false;
		this.#budgetEnd = until;
		return true;
	}

	budgetSpent(): boolean {
		return (this.#deps.now ?? Date.now)() < this.#budgetEnd;
	}

	onServerBack(listener: () => void | Promise<void>): () => void {
		this.#serverBack.add(listener);
		return () => this.#serverBack.delete(listener);
	}

	stop(): void {
		this.#cancelTimer();
		this.#stopOnline?.();
		this.#stopOnline = null;
	}

	async #signedOutHealth(): Promise<void> {
		const healthy = await this.#deps.health().catch(() => false);
		if (this.signedIn) return;
		const wasDown = this.reachable === false;
		this.reachable = healthy ? null : false;
		this.#cancelTimer();
		if (healthy && wasDown) await this.refresh();
		else if (!healthy) this.#schedule(() => void this.#signedOutHealth());
	}

	#backOnline(): void {
		if (this.reachable !== false) return;
		if (!this.signedIn) {
			void this.#signedOutHealth();
			return;
		}
		// A look still under way asked before the network came back: its answer says nothing of now, so look
		// again once it has ended rather than wait for the next scheduled look.
		const underWay = this.#checking;
		void (underWay ? underWay.then(() => this.#check()) : this.#check());
	}

	#schedule(run: () => void): void {
		this.#cancelTimer();
		this.#timer = this.#deps.setTimer(() => {
			this.#timer = null;
			run();
		}, RETRY_MS);
	}

	#cancelTimer(): void {
		if (this.#timer !== null) this.#deps.clearTimer(this.#timer);
		this.#timer = null;
	}
}
