/**
 * One launch at a time per planner: a second start while the first is being kept (a double click, a key
 * held down) answers the launch already under way instead of keeping an identical batch beside it.
 */
export class LaunchGuard<T> {
	#pending: Promise<T> | null = null;

	get busy(): boolean {
		return this.#pending !== null;
	}

	/** Runs `start` unless a start is under way, whose answer is then shared; free again once it settled. */
	run(start: () => Promise<T>): Promise<T> {
		if (this.#pending) return this.#pending;
		const pending = (async () => {
			try {
				return await start();
			} finally {
				this.#pending = null;
			}
		})();
		this.#pending = pending;
		return pending;
	}
}

/** The batch name a user typed, trimmed; the planner's default when nothing is left. */
export function batchName(typed: string, fallback: string): string {
	const name = typed.replace(/\s+/g, ' ').trim();
	return name || fallback;
}
