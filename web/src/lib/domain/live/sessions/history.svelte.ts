/**
 * The saved Live sessions: the tab's records, and the account's records of the shown period while the
 * account keeps them on its server. A finished session first waits on disk as a pending file of its
 * account, so closing the window or losing the server loses nothing; sending moves it to the server, or
 * into the tab while the account's data lives there.
 */
import type { PendingRecords } from '$lib/domain/account/pending-records';
import { CloudError, isServerDown } from '$lib/domain/account/client';
import { isRefusedCode } from '$lib/domain/account/carry-over';
import { requestPath } from '$lib/platform/net/path';
import { checkedLootShare, type StoredShare } from './loot-share';
import { isPayloadOf, recordOfPayload, SESSION_PAGES, sessionPayload, type SessionPage } from './payload';
import { readSavedSession, type SavedSession } from './saved';

export interface Period {
	from: number | null;
	to: number;
}

/** The account service's requests of the Live sessions. */
export interface SessionApi {
	post(path: string, body: unknown): Promise<unknown>;
	/** Every item of a paged list. */
	list(path: string, query: Record<string, number>): Promise<unknown[]>;
	get(path: string): Promise<unknown>;
	patch(path: string, body: unknown): Promise<unknown>;
	delete(path: string): Promise<void>;
}

export interface HistoryPorts {
	/** The kept records: at once from the tab, later where they are read on demand (the desktop's local store). */
	loadRecords(): unknown[] | Promise<unknown[]>;
	/**
	 * Saves the tab's records; false when the tab could not keep them. `previous` is the list saved before, so
	 * that a store keeping one record a key writes only the records that are not the same objects as before.
	 */
	saveRecords(records: SavedSession[], previous: readonly SavedSession[]): boolean;
	pending: PendingRecords;
	/** Null in a build without the account service. */
	api: SessionApi | null;
	/** The signed-in account, or null. */
	account(): string | null;
	/** Whether the account's `live-sessions` resource is kept on its server now. */
	keptOnServer(): boolean;
	budgetSpent(): boolean;
	/** Tells the account's data source of a spent budget; true when that starts a new pause. */
	budgetReached(error: CloudError): boolean;
	toast(key: 'refused' | 'budget' | 'sessionRefused'): void;
	/**
	 * Whether a sent record stays kept on the device as the account's copy (the desktop program, where it
	 * shows once signed out); else sending removes it.
	 */
	keepSent?(): boolean;
}

/** Codes of a server that cannot take the session now but may later. */
const LATER_CODES = new Set(['rate-limited', 'database-unavailable', 'internal', 'account-changed']);
/** How often one page run sends a session whose answers say neither taken nor refused. */
export const UNKNOWN_ANSWER_TRIES = 3;

/**
 * What a failed send says of the session: `known` when the server already holds it (the repeat of a send
 * whose answer was lost), `refused` only for the codes that refuse it for good (or an answer that says it
 * refuses), `stop` when nothing more can be sent in this run, `later` when the server is away or busy,
 * `unknown` for any other answer.
 */
function outcomeOf(error: unknown): 'known' | 'refused' | 'budget' | 'stop' | 'later' | 'unknown' {
	if (!(error instanceof CloudError)) return 'unknown';
	if (error.code === 'ingest-budget') return 'budget';
	if (error.status === 401 || error.code === 'unauthorized') return 'stop';
	if (error.code === 'source-known') return 'known';
	const saysRefused = error.status >= 400 && error.status < 500 && error.details.action === 'refused';
	if (isRefusedCode(error) || saysRefused) return 'refused';
	return error.status === 0 || isServerDown(error) || LATER_CODES.has(error.code) ? 'later' : 'unknown';
}

export class SessionHistory {
	tab = $state.raw<SavedSession[]>([]);
	server = $state.raw<SavedSession[]>([]);
	period = $state.raw<Period | null>(null);
	/** Loot shares changed here on server records, shown before the server confirms them. */
	#shares = $state.raw<Record<string, StoredShare | undefined>>({});
	readonly #ports: HistoryPorts;
	#sending: Promise<void> | null = null;
	#sendAgain = false;
	/** Session id -> how many answers to it said neither taken nor refused, in this page run. */
	#unknownAnswers = new Map<string, number>();
	#listing = 0;
	#tabLoading: Promise<void> | null = null;
	/**
	 * Sessions the player deleted from the tab in this page run. A send under way may still hold one: it is
	 * then neither written to disk nor sent, and a file written meanwhile goes again.
	 */
	#deleted = new Set<string>();

	constructor(ports: HistoryPorts) {
		this.#ports = ports;
	}

	/** The tab's records and the server's that the tab does not hold, newest first. */
	readonly #history = $derived.by(() => this.#merged());
	get history(): SavedSession[] {
		return this.#history;
	}

	/** The kept records shown now: the account's copies only while the account's server does not list them. */
	#shownTab(): SavedSession[] {
		return this.#ports.keptOnServer() ? this.tab.filter((r) => r.sentTo === undefined) : this.tab;
	}

	/** The kept record that changes of the session go to (not a copy of a record the server now holds). */
	#inTab(id: string): boolean {
		return this.#shownTab().some((r) => r.id === id);
	}

	#merged(): SavedSession[] {
		const tab = this.#shownTab();
		const inTab = new Set(tab.map((r) => r.id));
		const fromServer = this.server
			.filter((r) => !inTab.has(r.id))
			.map((r) => {
				if (!Object.hasOwn(this.#shares, r.id)) return r;
				const { lootShare: _old, ...rest } = r;
				const share = this.#shares[r.id];
				return share ? { ...rest, lootShare: share } : rest;
			});
		return [...tab, ...fromServer].sort((a, b) => b.startedAt - a.startedAt);
	}

	/** Reads the kept records; synchronous when the store answers at once. */
	loadTab(): void | Promise<void> {
		const adopt = (raw: unknown[]) => {
			this.tab = raw
				.map(readSavedSession)
				.filter((r): r is SavedSession => typeof r !== 'string')
				.sort((a, b) => b.startedAt - a.startedAt);
		};
		const raw = this.#ports.loadRecords();
		if (Array.isArray(raw)) adopt(raw);
		else return raw.then(adopt);
	}

	/** Reads the kept records once, when something first needs them (a failure is logged and may be tried again). */
	ensureTab(): Promise<void> {
		this.#tabLoading ??= Promise.resolve()
			.then(() => this.loadTab())
			.catch((error) => {
				this.#tabLoading = null;
				console.error('Reading the saved Live sessions failed:', error);
			});
		return this.#tabLoading;
	}

	#saveTab(records: SavedSession[]): boolean {
		if (!this.#ports.saveRecords(records, this.tab)) return false;
		this.tab = records;
		return true;
	}

	/** Keeps a record that just ended in the tab, then on disk for its account, then sends it. False when the tab could not keep it. */
	saveEnded(record: SavedSession): boolean {
		if (!this.#saveTab([record, ...this.tab.filter((r) => r.id !== record.id)])) return false;
		void this.#keepPending(record).then(() => this.sendEnded());
		return true;
	}

	async #keepPending(record: SavedSession): Promise<void> {
		const account = this.#ports.account();
		if (!account || this.#deleted.has(record.id)) return;
		await this.#ports.pending.keep('session', record.id, sessionPayload(record), account);
		await this.#dropIfDeleted(record.id);
	}

	/** Removes the file of a session deleted while it was being written; true when the session is gone. */
	async #dropIfDeleted(id: string): Promise<boolean> {
		if (!this.#deleted.has(id)) return false;
		await this.#ports.pending.drop('session', id);
		return true;
	}

	/**
	 * Sends what waits; one run at a time. A call meanwhile shares the running one, which then runs once
	 * more, so that a session that ended during a send goes at once rather than at the next trigger.
	 */
	sendEnded(): Promise<void> {
		if (this.#sending) {
			this.#sendAgain = true;
			return this.#sending;
		}
		this.#sending = (async () => {
			do {
				this.#sendAgain = false;
				await this.#send().catch((error) => console.error('Sending the Live sessions failed:', error));
			} while (this.#sendAgain);
		})().finally(() => (this.#sending = null));
		return this.#sending;
	}

	async #send(): Promise<void> {
		const account = this.#ports.account();
		const api = this.#ports.api;
		if (!this.#ports.keptOnServer() || !api) {
			if (account) {
				await this.ensureTab();
				await this.#takeIntoTab(account);
			}
			return;
		}
		if (this.#ports.budgetSpent()) return;
		await this.ensureTab();
		const all = await this.#ports.pending.list('session');
		const files = all.filter((f) => f.account === account && isPayloadOf(f.value, f.name));
		const filed = new Set(files.map((f) => f.name));
		// Records of another account (its copies, or sessions that wait in its own files) are never sent to
		// this one: they leave the device's copy, and the waiting ones stay in their account's files.
		const theirs = new Set(all.filter((f) => f.account !== account && !filed.has(f.name)).map((f) => f.name));
		const foreign = (r: SavedSession) => (r.sentTo !== undefined && r.sentTo !== account) || theirs.has(r.id);
		if (this.tab.some(foreign)) this.#saveTab(this.tab.filter((r) => !foreign(r)));
		const work = [
			...files.map((f) => ({ id: f.name, payload: f.value as ReturnType<typeof sessionPayload>, file: true })),
			...this.tab
				.filter((r) => !r.refused && r.sentTo === undefined && !filed.has(r.id))
				.map((r) => ({ id: r.id, payload: sessionPayload(r), file: false }))
		].filter((item) => (this.#unknownAnswers.get(item.id) ?? 0) < UNKNOWN_ANSWER_TRIES);
		let sent = false;
		let refused = false;
		for (const item of work) {
			if (this.#deleted.has(item.id)) continue;
			// A session taken for sending waits on disk for its account first: whatever becomes of the tab's
			// copy meanwhile, it is kept until the server has it, unless the player deletes it.
			if (!item.file && account) {
				item.file = await this.#ports.pending.keep('session', item.id, item.payload, account);
				if (await this.#dropIfDeleted(item.id)) continue;
			}
			let outcome: ReturnType<typeof outcomeOf> | 'sent' = 'sent';
			try {
				// The payload names the session by its id, so the server knows a repeat.
				await api.post('/live/sessions', item.payload);
			} catch (error) {
				outcome = outcomeOf(error);
				if (outcome === 'budget' && this.#ports.budgetReached(error as CloudError)) this.#ports.toast('budget');
				if (outcome === 'stop' || outcome === 'later' || outcome === 'unknown')
					console.error(`Saving the Live session ${item.id} failed:`, error);
			}
			if (outcome === 'budget' || outcome === 'stop') break;
			if (outcome === 'sent' || outcome === 'known') {
				sent = true;
				this.#unknownAnswers.delete(item.id);
				if (item.file) await this.#ports.pending.drop('session', item.id);
				if (this.#deleted.has(item.id)) await this.#deleteSent(item.id);
				else if (this.tab.some((r) => r.id === item.id)) this.#sent(item.id, account!);
			} else if (this.#deleted.has(item.id)) {
				// Deleted while its answer was awaited: nothing of it is kept, refused or tried again.
				if (item.file) await this.#ports.pending.drop('session', item.id);
			} else if (outcome === 'refused') {
				refused = true;
				// A refused session stays in this tab, marked, even when only its file held it.
				if (this.#markRefused(item.id, item.payload) && item.file) await this.#ports.pending.drop('session', item.id);
			} else if (outcome === 'unknown') {
				const tries = (this.#unknownAnswers.get(item.id) ?? 0) + 1;
				this.#unknownAnswers.set(item.id, tries);
				if (tries === UNKNOWN_ANSWER_TRIES)
					console.error(
						`The Live session ${item.id} waits on this device: the server's answers to it were not understood.`
					);
			}
		}
		if (refused) this.#ports.toast('sessionRefused');
		if (sent) await this.reloadServer();
	}

	/** A session deleted while its send was under way, which the server took all the same: it goes there too. */
	async #deleteSent(id: string): Promise<void> {
		try {
			await this.#ports.api!.delete(`/live/sessions${requestPath(id)}`);
		} catch (error) {
			console.error(`Deleting the Live session ${id} failed:`, error);
			this.#ports.toast('refused');
		}
	}

	/** A record the account now holds: kept as its copy where the device keeps one, else removed. */
	#sent(id: string, account: string): void {
		if (this.#ports.keepSent?.()) this.#saveTab(this.tab.map((r) => (r.id === id ? { ...r, sentTo: account } : r)));
		else this.#saveTab(this.tab.filter((r) => r.id !== id));
	}

	#markRefused(id: string, payload: ReturnType<typeof sessionPayload>): boolean {
		const held = this.tab.find((r) => r.id === id);
		const record = held ?? readSavedSession(recordOfPayload(payload));
		if (typeof record === 'string') {
			console.error(`The refused Live session ${id} could not be kept:`, record);
			return false;
		}
		return this.#saveTab(
			[{ ...record, refused: true }, ...this.tab.filter((r) => r.id !== id)].sort((a, b) => b.startedAt - a.startedAt)
		);
	}

	/** The account's pending sessions taken into the tab while its data lives there (the files stay until sent). */
	async #takeIntoTab(account: string): Promise<void> {
		const held = new Set(this.tab.map((r) => r.id));
		const added: SavedSession[] = [];
		for (const file of await this.#ports.pending.list('session')) {
			if (file.account !== account || held.has(file.name) || this.#deleted.has(file.name)) continue;
			if (!isPayloadOf(file.value, file.name)) continue;
			const record = readSavedSession(recordOfPayload(file.value));
			if (typeof record === 'string') console.error(`The pending Live session ${file.name} could not be read:`, record);
			else added.push(record);
		}
		if (added.length) this.#saveTab([...added, ...this.tab].sort((a, b) => b.startedAt - a.startedAt));
	}

	/** Which saved records the server lists: those of the period, none with null. */
	showPeriod(period: Period | null): Promise<void> {
		this.period = period;
		return this.reloadServer();
	}

	async reloadServer(): Promise<void> {
		const ticket = ++this.#listing;
		const period = this.period;
		const api = this.#ports.api;
		if (!period || !api || !this.#ports.keptOnServer()) {
			this.server = [];
			return;
		}
		try {
			const rows = await api.list(
				'/live/sessions',
				period.from === null ? { to: period.to } : { from: period.from, to: period.to }
			);
			if (ticket !== this.#listing) return;
			this.server = rows.map((row) => readSavedSession(row)).filter((r): r is SavedSession => typeof r !== 'string');
		} catch (error) {
			if (ticket === this.#listing) console.error('Reading the Live sessions failed:', error);
		}
	}

	/** A server record's full detail, its prices and runs. */
	async loadDetails(id: string): Promise<void> {
		const api = this.#ports.api;
		if (!api || !this.server.some((r) => r.id === id)) return;
		try {
			const raw = await api.get(`/live/sessions${requestPath(id)}`);
			const record = readSavedSession(isPayloadOf(raw, id) ? recordOfPayload(raw) : raw);
			if (typeof record === 'string') throw new Error(record);
			this.server = this.server.map((r) => (r.id === id ? { ...record, id } : r));
		} catch (error) {
			console.error('Reading a Live session failed:', error);
		}
	}

	#onServer(id: string): boolean {
		return this.#ports.keptOnServer() && !!this.#ports.api && this.server.some((r) => r.id === id);
	}

	removable(id: string): boolean {
		return this.#inTab(id) || this.#onServer(id);
	}

	/** Replaces a tab record, and its waiting file with it. */
	async #changeTab(id: string, change: (record: SavedSession) => SavedSession | null): Promise<boolean> {
		const record = this.#inTab(id) ? this.tab.find((r) => r.id === id) : undefined;
		if (!record) return false;
		const next = change(record);
		if (!this.#saveTab(next ? this.tab.map((r) => (r.id === id ? next : r)) : this.tab.filter((r) => r.id !== id)))
			return false;
		const account = this.#ports.account();
		const filed = account
			? (await this.#ports.pending.list('session')).some((f) => f.name === id && f.account === account)
			: false;
		if (filed && next) await this.#ports.pending.keep('session', id, sessionPayload(next), account!);
		else if (filed) await this.#ports.pending.drop('session', id);
		return true;
	}

	async remove(id: string): Promise<boolean> {
		if (this.#inTab(id)) {
			// Marked before anything is awaited, so that a send under way already sees it.
			this.#deleted.add(id);
			const removed = await this.#changeTab(id, () => null);
			if (!removed) this.#deleted.delete(id);
			return removed;
		}
		if (!this.#onServer(id)) return false;
		try {
			await this.#ports.api!.delete(`/live/sessions${requestPath(id)}`);
			this.server = this.server.filter((r) => r.id !== id);
			return true;
		} catch (error) {
			console.error(`Deleting the Live session ${id} failed:`, error);
			this.#ports.toast('refused');
			return false;
		}
	}

	async removePage(id: string, page: string): Promise<boolean> {
		if (!(SESSION_PAGES as readonly string[]).includes(page)) return false;
		const withPage = (r: SavedSession) => ({ ...r, removedPages: [...new Set([...(r.removedPages ?? []), page])] });
		if (this.#inTab(id)) return this.#changeTab(id, withPage);
		if (!this.#onServer(id)) return false;
		try {
			await this.#ports.api!.delete(`/live/sessions${requestPath(id, 'pages', page as SessionPage)}`);
			this.server = this.server.map((r) => (r.id === id ? withPage(r) : r));
			return true;
		} catch (error) {
			console.error(`Removing the Live session ${id} from ${page} failed:`, error);
			this.#ports.toast('refused');
			return false;
		}
	}

	shareable(id: string): boolean {
		return this.removable(id);
	}

	/** Sets the loot share of a tab or server record; `own` is kept as no share. Throws for a share that is not a form. */
	async setLootShare(id: string, share: unknown): Promise<boolean> {
		const kept = checkedLootShare(share);
		const withShare = (r: SavedSession): SavedSession => {
			const { lootShare: _old, ...rest } = r;
			return kept ? { ...rest, lootShare: kept } : rest;
		};
		if (this.#inTab(id)) return this.#changeTab(id, withShare);
		if (!this.#onServer(id)) return false;
		this.#shares = { ...this.#shares, [id]: kept };
		try {
			await this.#ports.api!.patch(`/live/sessions${requestPath(id)}`, { lootShare: kept ?? { mode: 'own' } });
			this.server = this.server.map((r) => (r.id === id ? withShare(r) : r));
			return true;
		} catch (error) {
			console.error(`Saving the loot share of the Live session ${id} failed:`, error);
			this.#ports.toast('refused');
			return false;
		} finally {
			const { [id]: _done, ...rest } = this.#shares;
			this.#shares = rest;
		}
	}
}
