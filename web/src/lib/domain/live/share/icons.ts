/**
 * Item icons for share pictures. A canvas drawn from another origin's image could not be encoded, so the
 * icons come through the desktop shell's HTTP component as bytes, never as page images: a bad id, a slow,
 * failed or oversized answer leaves the tile empty. Icons are kept by id (the oldest dropped first), a
 * failure is not kept, and at most 12 are fetched at a time.
 */
import { iconIdOf } from './card';

export const ICON_TIMEOUT_MS = 6000;
export const ICON_MAX_BYTES = 524288;
export const ICON_CACHE = 400;
export const ICON_PARALLEL = 12;

export interface IconPorts {
	/** The shell's fetch; null outside the desktop program, where no icon is fetched. */
	fetch: ((url: string, init: { headers: Record<string, string>; signal: AbortSignal }) => Promise<Response>) | null;
	/** Turns PNG bytes into something a canvas draws. */
	decode(png: Blob): Promise<CanvasImageSource>;
	origin: string;
}

export class IconCache {
	readonly #kept = new Map<string, CanvasImageSource>();
	/** Fetches under way: a second ask of the same icon (a hover, then the click) waits for the first. */
	readonly #inFlight = new Map<string, Promise<CanvasImageSource | null>>();
	readonly #ports: IconPorts;

	constructor(ports: IconPorts) {
		this.#ports = ports;
	}

	get size(): number {
		return this.#kept.size;
	}

	/** One icon's bytes: "invalid-item-id", "Icon " + status and "icon-too-large" are the failures. */
	async fetchOne(id: string): Promise<CanvasImageSource> {
		const fetch = this.#ports.fetch;
		if (!fetch) throw new Error('Icons are fetched in the desktop program only');
		if (!iconIdOf(id)) throw new Error('invalid-item-id');
		const abort = new AbortController();
		const timer = setTimeout(() => abort.abort(), ICON_TIMEOUT_MS);
		try {
			const response = await fetch(`${this.#ports.origin}/v1/item/${id}.png`, {
				headers: { Accept: 'image/png' },
				signal: abort.signal
			});
			if (!response.ok) throw new Error(`Icon ${response.status}`);
			const declared = Number(response.headers.get('Content-Length'));
			if (Number.isFinite(declared) && declared > ICON_MAX_BYTES) throw new Error('icon-too-large');
			const bytes = await response.arrayBuffer();
			if (bytes.byteLength > ICON_MAX_BYTES) throw new Error('icon-too-large');
			return await this.#ports.decode(new Blob([bytes], { type: 'image/png' }));
		} finally {
			clearTimeout(timer);
		}
	}

	/** The icons of these ids that could be had, fetched 12 at a time; the ids that failed are left out. */
	async load(ids: Iterable<string | null>): Promise<Map<string, CanvasImageSource>> {
		const wanted = [...new Set([...ids].filter((id): id is string => !!id))];
		const found = new Map<string, CanvasImageSource>();
		const missing: string[] = [];
		for (const id of wanted) {
			const kept = this.#kept.get(id);
			if (kept) found.set(id, kept);
			else missing.push(id);
		}
		if (!this.#ports.fetch) return found;
		let next = 0;
		const worker = async () => {
			while (next < missing.length) {
				const id = missing[next++];
				const icon = await this.#fetchShared(id);
				if (icon) found.set(id, icon);
			}
		};
		await Promise.all(Array.from({ length: Math.min(ICON_PARALLEL, missing.length) }, worker));
		return found;
	}

	#fetchShared(id: string): Promise<CanvasImageSource | null> {
		let pending = this.#inFlight.get(id);
		if (!pending) {
			pending = this.fetchOne(id)
				.then((icon) => (this.#keep(id, icon), icon))
				// An icon that cannot be had is drawn as an empty tile.
				.catch(() => null)
				.finally(() => this.#inFlight.delete(id));
			this.#inFlight.set(id, pending);
		}
		return pending;
	}

	#keep(id: string, icon: CanvasImageSource) {
		this.#kept.delete(id);
		this.#kept.set(id, icon);
		while (this.#kept.size > ICON_CACHE) this.#kept.delete(this.#kept.keys().next().value!);
	}
}
