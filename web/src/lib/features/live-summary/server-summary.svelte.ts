/**
 * Asks the account's server for the Live summary of a period while it keeps the account's sessions; the
 * previous answer to the same account and query is offered for reuse, and the last 36 are kept in memory.
 */
import type { Kept, Reader } from '$lib/domain/account/client';
import type { LiveSummary } from '$lib/domain/live/sessions/sessions';
import { KeptAnswers, readServerSummary, summaryPath, type SummaryRequest } from './server-summary';

export interface SummaryClient {
	revalidate<T>(path: string, reader: Reader<T>, kept?: Kept<T>): Promise<Kept<T>>;
}

export class ServerSummary {
	summary = $state.raw<LiveSummary | null>(null);
	status = $state<'idle' | 'loading' | 'ready' | 'failed'>('idle');
	readonly #kept = new KeptAnswers<LiveSummary>();
	#ticket = 0;

	constructor(private readonly client: () => SummaryClient | null) {}

	/** Asks for the summary of a request; null stops asking (the summary is then computed on the page). */
	async follow(account: string | null, request: SummaryRequest | null): Promise<void> {
		const ticket = ++this.#ticket;
		const client = this.client();
		if (!client || !account || !request) {
			this.summary = null;
			this.status = 'idle';
			return;
		}
		const path = summaryPath(request);
		const key = `${account} ${path}`;
		const kept = this.#kept.get(key);
		this.summary = kept?.value ?? null;
		this.status = kept ? 'ready' : 'loading';
		try {
			const answer = await client.revalidate(path, readServerSummary, kept);
			this.#kept.set(key, answer);
			if (ticket !== this.#ticket) return;
			this.summary = answer.value;
			this.status = 'ready';
		} catch (error) {
			if (ticket !== this.#ticket) return;
			console.error('Reading the Live summary failed:', error);
			this.status = 'failed';
		}
	}
}
