/**
 * The production page's figures while the account keeps the launched crafts on its server: the summary of
 * the period as the server adds it up, and the history of finished launches read a page at a time. Each is
 * asked again when the period, the kind, the character or the launches change; only the latest request's
 * outcome is kept. Without the server the page sums what it holds itself and these stay idle.
 */
import { cloudClient, dataSource } from '$lib/domain/account/cloud';
import { CloudError } from '$lib/domain/account/client';
import { keptOnServer } from '$lib/domain/account/resource-collection';
import { RevalidatingRequests } from '$lib/domain/account/revalidating';
import { kindOf, type FinishedLaunch } from '$lib/domain/production';
import {
	historyPath,
	HISTORY_PAGE,
	HISTORY_REQUESTS,
	readHistoryPage,
	readProductionSummary,
	summaryPath,
	type ServerProductionSummary,
	type SummaryQuery
} from './server-summary';

export type ServerStatus = 'idle' | 'loading' | 'ready' | 'failed';

/** What the store reads of the account service; the page's own client unless a test gives another. */
export interface ProductionServer {
	held(): boolean;
	summary(path: string): Promise<ServerProductionSummary>;
	page(path: string): Promise<{ items: FinishedLaunch[]; next: string | null }>;
}

const requests = new RevalidatingRequests();

const accountServer: ProductionServer = {
	held: () => cloudClient !== null && keptOnServer('launched-crafts'),
	summary: (path) => requests.get(cloudClient!, dataSource?.account ?? null, path, readProductionSummary),
	page: (path) => cloudClient!.get(path, readHistoryPage)
};

/** A sign-in problem is the account's to tell; anything else is logged where it happened. */
const isSignInProblem = (error: unknown) =>
	error instanceof CloudError && (error.status === 401 || error.status === 403);

export class ProductionSummaryStore {
	figures = $state.raw<ServerProductionSummary | null>(null);
	status = $state<ServerStatus>('idle');
	#ticket = 0;
	readonly #server: ProductionServer;

	constructor(server: ProductionServer = accountServer) {
		this.#server = server;
	}

	get onServer(): boolean {
		return this.#server.held();
	}

	/** Asks the server's summary of a period; the figures shown stay until the new answer comes. */
	async follow(query: SummaryQuery): Promise<void> {
		if (!this.onServer) {
			this.status = 'idle';
			return;
		}
		const ticket = ++this.#ticket;
		this.status = 'loading';
		try {
			const figures = await this.#server.summary(summaryPath(query));
			if (ticket !== this.#ticket) return;
			this.figures = figures;
			this.status = 'ready';
		} catch (error) {
			if (ticket !== this.#ticket) return;
			if (!isSignInProblem(error)) console.error('Reading the production summary from the server failed:', error);
			this.figures = null;
			this.status = 'failed';
		}
	}
}

export class ProductionHistoryStore {
	rows = $state.raw<FinishedLaunch[]>([]);
	status = $state<ServerStatus>('idle');
	#shown = $state(HISTORY_PAGE);
	#next: string | null = null;
	#query: SummaryQuery | null = null;
	#key: string | null = null;
	#ticket = 0;
	readonly #server: ProductionServer;

	constructor(server: ProductionServer = accountServer) {
		this.#server = server;
	}

	get shown(): FinishedLaunch[] {
		return this.rows.slice(0, this.#shown);
	}

	get hasMore(): boolean {
		return this.rows.length > this.#shown || this.#next !== null;
	}

	/**
	 * Starts the history of a period over: its first 50 launches. Following the same period of the same account
	 * again keeps what is shown (and how far Show more went) unless `again` asks for a fresh read.
	 */
	follow(query: SummaryQuery, { again = false }: { again?: boolean } = {}): Promise<void> {
		const key = JSON.stringify([query, this.#server.held(), dataSource?.epoch ?? 0]);
		if (!again && key === this.#key && this.status !== 'failed') return Promise.resolve();
		this.#key = key;
		this.#query = query;
		this.#shown = HISTORY_PAGE;
		this.#next = null;
		this.rows = [];
		if (!this.#server.held()) {
			this.status = 'idle';
			return Promise.resolve();
		}
		return this.#fill(++this.#ticket, null);
	}

	/** 50 more launches, read from the server as far as needed. */
	showMore(): Promise<void> {
		this.#shown += HISTORY_PAGE;
		if (this.rows.length >= this.#shown || this.#next === null || !this.#query) return Promise.resolve();
		return this.#fill(++this.#ticket, this.#next);
	}

	/** Leaves out a launch the page deleted. */
	remove(id: string): void {
		this.rows = this.rows.filter((r) => r.id !== id);
	}

	/** Pages until the shown rows are there, the list ends, or ten requests were made; duplicates and other kinds are dropped. */
	async #fill(ticket: number, cursor: string | null): Promise<void> {
		const query = this.#query!;
		this.status = 'loading';
		const seen = new Set(this.rows.map((r) => r.id));
		const rows = [...this.rows];
		let next = cursor;
		try {
			for (let asked = 0; asked < HISTORY_REQUESTS; asked++) {
				const page = await this.#server.page(historyPath(query, next));
				if (ticket !== this.#ticket) return;
				for (const item of page.items) {
					if (seen.has(item.id) || (query.kind && kindOf(item.kind) !== query.kind)) continue;
					seen.add(item.id);
					rows.push(item);
				}
				next = page.next === next ? null : page.next;
				if (next === null || rows.length >= this.#shown) break;
			}
			this.rows = rows;
			this.#next = next;
			this.status = 'ready';
		} catch (error) {
			if (ticket !== this.#ticket) return;
			if (!isSignInProblem(error)) console.error('Reading the finished launches from the server failed:', error);
			this.status = 'failed';
		}
	}
}

export const productionSummaryStore = new ProductionSummaryStore();
export const productionHistory = new ProductionHistoryStore();
