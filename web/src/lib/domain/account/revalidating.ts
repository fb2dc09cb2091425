/**
 * Answers of the account service kept for reuse: asking again offers the kept answer's ETag, and an
 * unchanged answer (304) gives the kept value without reading it again. Kept per account and request
 * path, the most recent few only.
 */
import type { CloudClient, Kept, Reader } from './client';

export const KEPT_ANSWERS = 8;

export class RevalidatingRequests {
	#kept = new Map<string, Kept<unknown>>();
	readonly #limit: number;

	constructor(limit = KEPT_ANSWERS) {
		this.#limit = limit;
	}

	get size(): number {
		return this.#kept.size;
	}

	/** The accepted answer to a GET of the path; only accepted answers are kept. */
	async get<T>(client: CloudClient, account: string | null, path: string, reader: Reader<T>): Promise<T> {
		const key = `${account ?? ''}\n${path}`;
		const answer = await client.revalidate(path, reader, this.#kept.get(key) as Kept<T> | undefined);
		this.#kept.delete(key);
		this.#kept.set(key, answer);
		for (const oldest of this.#kept.keys()) {
			if (this.#kept.size <= this.#limit) break;
			this.#kept.delete(oldest);
		}
		return answer.value;
	}
}
