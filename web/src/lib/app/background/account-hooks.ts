/**
 * The parts of the live capture that belong to the account and must follow it on every page: the journal
 * read in game, the farm sites the capture reports, and the stream overlay that comes back on by itself.
 * Each module loads on first need, so a page that never captures does not pay for them.
 */
import type { Snapshot } from '$lib/domain/live';

export interface CaptureFeed {
	subscribe(name: 'snapshot', listener: (snapshot: Snapshot | null) => void): () => void;
	readonly capturing: boolean;
	readonly snapshot: Snapshot | null;
}

export interface AccountHookModules {
	journal: () => Promise<{ connect(seen: unknown): void }>;
	farmSites: () => Promise<{ load(): Promise<void>; connect(report: unknown): void }>;
	overlay: () => Promise<{ restore(): Promise<void> }>;
	overlayWanted: () => boolean;
}

const log = (message: string) => (error: unknown) => console.error(message, error);

/** Feeds the journal summary and the farm-site reports of each snapshot to their stores, and restores the overlay. */
export function followAccountHooks(capture: CaptureFeed, modules: AccountHookModules): void {
	let lastJournal: unknown = undefined;
	let lastFarms: unknown = undefined;
	const follow = (snapshot: Snapshot | null) => {
		if (!capture.capturing || !snapshot) return;
		const journal = (snapshot as { journal?: unknown }).journal;
		if (journal && journal !== lastJournal) {
			lastJournal = journal;
			void modules
				.journal()
				.then((j) => j.connect(journal))
				.catch(log('Following the Tolvane Journal failed:'));
		}
		const farms = (snapshot as { farmSites?: unknown }).farmSites;
		if (Array.isArray(farms) && farms.length > 0 && farms !== lastFarms) {
			lastFarms = farms;
			void modules
				.farmSites()
				.then(async (store) => {
					await store.load();
					store.connect(farms);
				})
				.catch(log('Following the farm sites failed:'));
		}
	};
	capture.subscribe('snapshot', follow);
	// A snapshot that came before the hooks started counts too.
	follow(capture.snapshot);
	if (modules.overlayWanted())
		void modules
			.overlay()
			.then((o) => o.restore())
			.catch(log('Restoring the stream overlay failed:'));
}

/** The page's own modules behind the hooks. Call once the live capture's settings are read. */
export function startAccountHooks(capture: CaptureFeed & { readonly settings: { overlayEnabled: boolean } }): void {
	followAccountHooks(capture, {
		journal: async () => {
			const [{ journalCapture }, { journalSeen }] = await Promise.all([
				import('$lib/features/journal/index.svelte'),
				import('$lib/features/journal/journal-capture.svelte')
			]);
			return { connect: (raw: unknown) => journalCapture.connect(journalSeen(raw)) };
		},
		farmSites: async () => (await import('$lib/domain/islands/index.svelte')).farmSites,
		overlay: async () => (await import('$lib/domain/live/overlay/index.svelte')).liveOverlay,
		overlayWanted: () => capture.settings.overlayEnabled
	});
}
