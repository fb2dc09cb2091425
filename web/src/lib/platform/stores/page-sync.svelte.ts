/** The one price-sync source of the page being shown, read by the header's sync button. */

export interface PageSyncSource {
	readonly syncing: boolean;
	readonly error: unknown;
	/** Time of the last finished sync in milliseconds, or null. */
	readonly lastSync: number | null;
	sync(): void;
}

export class PageSync {
	current = $state<PageSyncSource | null>(null);

	/** Puts `source` in the slot; the returned function clears it only while it still holds that source. */
	register(source: PageSyncSource): () => void {
		this.current = source;
		return () => {
			if (this.current === source) this.current = null;
		};
	}
}

export const pageSync = new PageSync();

export type SyncState = 'off' | 'syncing' | 'failed' | 'ready' | 'stale';

export function syncState(source: PageSyncSource | null): SyncState {
	if (!source) return 'off';
	if (source.syncing) return 'syncing';
	if (source.error) return 'failed';
	return source.lastSync != null ? 'ready' : 'stale';
}

/** Below this age the status text reads "just now". */
export const JUST_NOW_MS = 10_000;

/** The text beside the sync button's dot: empty but when failed or synced. */
export function syncStatusText(
	source: PageSyncSource | null,
	now: number,
	texts: { t: (key: string) => string; relative: (since: number, now: number) => string }
): string {
	const state = syncState(source);
	if (state === 'failed') return texts.t('header.sync.failed');
	const last = source?.lastSync;
	if (state !== 'ready' || last == null) return '';
	return now - last < JUST_NOW_MS ? texts.t('header.sync.justNow') : texts.relative(last, now);
}

/** The page named in the usage event of a sync: "crafting", "live-pve", "home" for the root. */
export function usagePage(pathWithoutLocale: string): string {
	const bare = pathWithoutLocale.replace(/^\/+|\/+$/g, '');
	return bare ? bare.replaceAll('/', '-') : 'home';
}
