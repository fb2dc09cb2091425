/** Storage warnings: unreadable values and failed saves, kept for the page's lifetime and told to the shell. */
export interface StorageWarning {
	key: string;
	/** Where an unreadable value was kept aside, or null when it could not be kept. */
	backupKey: string | null;
	/** True for a failed save. */
	unsaved: boolean;
}

const reports: StorageWarning[] = [];
const subscribers = new Set<(report: StorageWarning) => void>();
const failedSaves = new Set<string>();
const savedAgain = new Set<(key: string) => void>();

function publish(report: StorageWarning) {
	reports.push(report);
	for (const subscriber of [...subscribers]) {
		try {
			subscriber(report);
		} catch (error) {
			console.error('A storage warning subscriber failed:', error);
		}
	}
}

/** The callback first receives every earlier report, then each new one. */
export function onUnreadable(callback: (report: StorageWarning) => void): () => void {
	for (const report of reports) callback(report);
	subscribers.add(callback);
	return () => {
		subscribers.delete(callback);
	};
}

export function reportUnreadable(report: { key: string; backupKey?: string | null }) {
	publish({ key: report.key, backupKey: report.backupKey ?? null, unsaved: false });
}

/** Only the first failure of a key (or store file) is logged and reported until it saves again. */
export function reportUnsaved(key: string, error: unknown) {
	if (failedSaves.has(key)) return;
	failedSaves.add(key);
	console.error(`Saving "${key}" failed:`, error);
	publish({ key, backupKey: null, unsaved: true });
}

/** A key (or store file) whose failed save was reported is told to `onSavedAgain` once a later save succeeds. */
export function reportSaved(key: string) {
	if (!failedSaves.delete(key)) return;
	for (const subscriber of [...savedAgain]) {
		try {
			subscriber(key);
		} catch (error) {
			console.error('A storage warning subscriber failed:', error);
		}
	}
}

/** Calls back with each key whose failed save was reported and that has saved since; gives the unsubscribe. */
export function onSavedAgain(callback: (key: string) => void): () => void {
	savedAgain.add(callback);
	return () => {
		savedAgain.delete(callback);
	};
}

/** Test hook. */
export function resetWarnings() {
	reports.length = 0;
	subscribers.clear();
	failedSaves.clear();
	savedAgain.clear();
}
