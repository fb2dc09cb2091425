/**
 * The launched crafts of the planners: batches in progress and finished ones, kept in the tab until the
 * per-character data holds them. Finishing, from any page, goes through `finishRecord` and its one rule.
 */
import { readTabJson, writeTabJson } from '$lib/cloud/tab-store';
import { finishRecord, isValidFinished, kindOf, type FinishedLaunch, type LaunchedCraft } from '$lib/production';

export const LAUNCHES_KEY = 'tq-manager/launched-crafts';
/** The character launches belong to until characters are kept. */
export const DEFAULT_CHARACTER = 'default';

function readLaunches(value: unknown): LaunchedCraft[] {
	if (!Array.isArray(value)) return [];
	return value
		.filter((l): l is LaunchedCraft => !!l && typeof l === 'object' && typeof l.id === 'string' && Array.isArray(l.rows) && l.finishedAt === null)
		.map((l) => ({ ...l, kind: kindOf(l.kind), progress: { made: { ...(l.progress?.made ?? {}) }, have: { ...(l.progress?.have ?? {}) } } }));
}

export class Launches {
	inProgress = $state.raw<LaunchedCraft[]>([]);
	finished = $state.raw<FinishedLaunch[]>([]);
	#loaded = false;

	load(): void {
		if (this.#loaded) return;
		this.#loaded = true;
		const stored = readTabJson<{ inProgress?: unknown; finished?: unknown } | null>(LAUNCHES_KEY, null);
		this.inProgress = readLaunches(stored?.inProgress);
		this.finished = Array.isArray(stored?.finished) ? stored.finished.filter(isValidFinished) : [];
	}

	#save(): void {
		writeTabJson(LAUNCHES_KEY, { inProgress: this.inProgress, finished: this.finished });
	}

	start(launch: LaunchedCraft): void {
		this.load();
		this.inProgress = [...this.inProgress, launch];
		this.#save();
	}

	setProgress(id: string, side: 'made' | 'have', key: string, value: number): void {
		this.inProgress = this.inProgress.map((l) =>
			l.id === id ? { ...l, progress: { ...l.progress, [side]: { ...l.progress[side], [key]: Math.max(0, Math.round(value) || 0) } } } : l
		);
		this.#save();
	}

	/** Finishes a launch in progress; false when the one finishing rule refuses it. */
	finish(id: string, now = Date.now()): boolean {
		const launch = this.inProgress.find((l) => l.id === id);
		const record = launch ? finishRecord(launch, { finishedAt: now }) : null;
		if (!record) return false;
		this.inProgress = this.inProgress.filter((l) => l.id !== id);
		this.finished = [...this.finished, record];
		this.#save();
		return true;
	}

	remove(id: string): void {
		this.inProgress = this.inProgress.filter((l) => l.id !== id);
		this.#save();
	}

	removeFinished(id: string): void {
		this.finished = this.finished.filter((f) => f.id !== id);
		this.#save();
	}
}

export const launches = new Launches();
