/**
 * What is new: once after the program was updated, the release notes of the new version. A first start
 * only records the version; nothing opens.
 */
import { PAGE_VERSION } from '$lib/platform/build-settings';
import { compareVersions, parseReleaseNotes, parseVersion, type Note } from './release-notes';

export const LAST_SEEN_KEY = 'tq-manager:last-seen-version';
export const NOTES_TIMEOUT_MS = 8000;

export interface WhatsNewDeps {
	desktop: boolean;
	load(key: string): Promise<unknown>;
	save(key: string, value: unknown): Promise<unknown>;
	/** The release API's answer for a tag, or a failure. */
	fetchRelease(tag: string, signal: AbortSignal): Promise<unknown>;
	/** The web page of a tag's release; empty when the build names no release repository. */
	releasePage(tag: string): string;
}

export class WhatsNew {
	open = $state(false);
	version = $state('');
	notes = $state.raw<Note[]>([]);
	loading = $state(false);
	releaseUrl = $state('');
	#ran = false;
	readonly #deps: WhatsNewDeps;

	constructor(deps: WhatsNewDeps) {
		this.#deps = deps;
	}

	async check(version = PAGE_VERSION, desktop = this.#deps.desktop): Promise<void> {
		const current = parseVersion(version);
		if (!desktop || this.#ran || !current) return;
		this.#ran = true;
		const stored = await this.#deps.load(LAST_SEEN_KEY).catch(() => null);
		if (stored !== version) await this.#deps.save(LAST_SEEN_KEY, version);
		const seen = typeof stored === 'string' ? parseVersion(stored) : null;
		if (!seen || compareVersions(current, seen) <= 0) return;
		const tag = `v${version}`;
		this.version = version;
		this.releaseUrl = this.#deps.releasePage(tag);
		this.notes = [];
		this.loading = true;
		this.open = true;
		try {
			const answer = (await this.#deps.fetchRelease(tag, AbortSignal.timeout(NOTES_TIMEOUT_MS))) as {
				body?: unknown;
			} | null;
			this.notes = typeof answer?.body === 'string' ? parseReleaseNotes(answer.body) : [];
		} catch {
			this.notes = [];
		} finally {
			this.loading = false;
		}
	}

	close(): void {
		this.open = false;
	}
}
