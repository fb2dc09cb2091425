/**
 * The farm-site store: merges every capture report into the kept sites, writes changed sites a few seconds
 * after the last change, lets the user add and forget islands, and tells the user when a site is ready.
 */
import {
	manualBuildings,
	mergeSite,
	reportFingerprint,
	siteReadyAt,
	storedSite,
	type BuildingKind,
	type FarmSite,
	type GrowthOf
} from './farm-sites';
import { debounce } from '$lib/platform/storage/flush';

export const WRITE_DELAY_MS = 5000;
const DAY_MS = 24 * 3600_000;

export interface FarmSitePorts {
	load: () => Promise<unknown[]>;
	/** Writes the changed sites; removed keys go in `removed`. */
	write: (changed: FarmSite[], removed: string[]) => Promise<void>;
	growthOf: GrowthOf;
	now: () => number;
	setTimer: (run: () => void, ms: number) => unknown;
	clearTimer: (timer: unknown) => void;
	uuid: () => string;
	/** Sends one desktop notification for a site that became ready; false when notifications are off. */
	notify: (site: FarmSite, readyPlots: number) => Promise<void> | void;
	notificationsOn: () => boolean;
	/** Moves a linked set from one site key to another. */
	moveLink?: (from: string, to: string) => void;
}

export class FarmSiteStore {
	sites = $state.raw<FarmSite[]>([]);
	readonly #ports: FarmSitePorts;
	#written = new Map<string, string>();
	#removedAt = new Map<string, number>();
	#lastFingerprint = '';
	// A registered debounce: leaving the page or closing the window writes a change still waiting.
	readonly #write = debounce(() => this.flush(), WRITE_DELAY_MS);
	#notifyTimer: unknown = null;
	#lastCheck: number;
	#loaded: Promise<void> | null = null;

	constructor(ports: FarmSitePorts) {
		this.#ports = ports;
		this.#lastCheck = ports.now();
	}

	load(): Promise<void> {
		this.#loaded ??= (async () => this.adoptStored(await this.#ports.load()))();
		return this.#loaded;
	}

	/** The stored sites as they now are, taken as written; a change still waiting to be written is kept. */
	adoptStored(raws: unknown[]): void {
		const stored = raws.flatMap((raw) => {
			const site = storedSite(raw);
			return site ? [site] : [];
		});
		const waiting = this.sites.filter((s) => this.#written.get(s.key) !== JSON.stringify(s));
		this.#written = new Map(stored.map((site) => [site.key, JSON.stringify(site)]));
		const byKey = new Map(stored.map((site) => [site.key, site]));
		for (const [key, at] of this.#removedAt) if ((byKey.get(key)?.seenAt ?? Infinity) <= at) byKey.delete(key);
		for (const site of waiting) byKey.set(site.key, site);
		this.sites = [...byKey.values()];
	}

	/** A capture report: an empty one, or one equal to the last, changes nothing. */
	connect(report: unknown): void {
		if (!Array.isArray(report) || report.length === 0) return;
		const fingerprint = reportFingerprint(report);
		if (fingerprint === this.#lastFingerprint) return;
		this.#lastFingerprint = fingerprint;
		const byKey = new Map(this.sites.map((s) => [s.key, s]));
		for (const raw of report) {
			const key = (raw as { key?: unknown })?.key;
			if (typeof key !== 'string') continue;
			const removedAt = this.#removedAt.get(key);
			const seenAt = (raw as { seenAt?: unknown }).seenAt;
			if (removedAt !== undefined && !(typeof seenAt === 'number' && seenAt > removedAt)) continue;
			const merged = mergeSite(byKey.get(key) ?? null, raw, this.#ports.growthOf);
			if (!merged) continue;
			byKey.set(key, merged);
			if (merged.island) this.#replaceManual(byKey, merged);
		}
		this.sites = [...byKey.values()];
		this.#scheduleWrite();
		this.checkReady();
	}

	/** A captured island of the same city takes the place of a manual one, with its linked set. */
	#replaceManual(byKey: Map<string, FarmSite>, captured: FarmSite) {
		for (const site of byKey.values()) {
			if (!site.manual || !site.island || site.key === captured.key) continue;
			if (site.island.home !== captured.island?.home) continue;
			byKey.delete(site.key);
			this.#ports.moveLink?.(site.key, captured.key);
		}
	}

	addManual(options: {
		home: string;
		homeName: string;
		level: number;
		buildings: Record<BuildingKind, number>;
	}): FarmSite {
		const now = this.#ports.now();
		const site: FarmSite = {
			key: `manual:${this.#ports.uuid()}`,
			zone: '',
			zoneName: '',
			land: '',
			characters: [],
			seenAt: 0,
			plots: [],
			buildings: manualBuildings(options.buildings, now),
			island: { home: options.home, homeName: options.homeName, owner: '' },
			level: Math.min(6, Math.max(1, Math.round(options.level))),
			harvested: [],
			manual: true
		};
		this.sites = [...this.sites, site];
		this.#scheduleWrite();
		return site;
	}

	editManual(
		key: string,
		options: { home: string; homeName: string; level: number; buildings: Record<BuildingKind, number> }
	) {
		const now = this.#ports.now();
		this.sites = this.sites.map((s) =>
			s.key === key && s.manual
				? {
						...s,
						island: { home: options.home, homeName: options.homeName, owner: '' },
						level: Math.min(6, Math.max(1, Math.round(options.level))),
						buildings: manualBuildings(options.buildings, now)
					}
				: s
		);
		this.#scheduleWrite();
	}

	/** Forgets a site; reports older than this moment no longer bring it back. */
	forget(key: string) {
		this.#removedAt.set(key, this.#ports.now());
		this.sites = this.sites.filter((s) => s.key !== key);
		this.#scheduleWrite();
	}

	#scheduleWrite() {
		this.#write();
	}

	/** Writes the sites whose stored form differs from what was written last. */
	async flush(): Promise<void> {
		const changed = this.sites.filter((s) => this.#written.get(s.key) !== JSON.stringify(s));
		const keys = new Set(this.sites.map((s) => s.key));
		const removed = [...this.#written.keys()].filter((k) => !keys.has(k));
		if (!changed.length && !removed.length) return;
		try {
			await this.#ports.write(changed, removed);
			for (const s of changed) this.#written.set(s.key, JSON.stringify(s));
			for (const k of removed) this.#written.delete(k);
		} catch (error) {
			console.error('Saving the farm sites failed:', error);
		}
	}

	/** Notifies each site whose ready time passed since the last check, then waits for the next one (a day at most). */
	checkReady(): void {
		const now = this.#ports.now();
		const since = this.#lastCheck;
		this.#lastCheck = now;
		let next: number | null = null;
		for (const site of this.sites) {
			const readyAt = siteReadyAt(site);
			if (readyAt === null || readyAt === 0) continue;
			if (readyAt > since && readyAt <= now && this.#ports.notificationsOn()) {
				Promise.resolve(this.#ports.notify(site, site.plots.length)).catch((error) =>
					console.error('A farm notification failed:', error)
				);
			}
			if (readyAt > now && (next === null || readyAt < next)) next = readyAt;
		}
		if (this.#notifyTimer !== null) this.#ports.clearTimer(this.#notifyTimer);
		this.#notifyTimer =
			next === null ? null : this.#ports.setTimer(() => this.checkReady(), Math.min(next - now, DAY_MS));
	}
}
