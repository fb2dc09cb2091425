/**
 * The look-up of one killboard page: a search per region and the loading of what was picked. Each search
 * and load carries a generation number, so an answer of a replaced request or of another region is dropped.
 */
import type { KillboardRegion, SearchResult } from './game-info';

export interface LookupPorts<T> {
	search: (region: KillboardRegion, text: string) => Promise<SearchResult[]>;
	load: (region: KillboardRegion, id: string) => Promise<T>;
	defaultRegion: () => KillboardRegion;
}

export class KillboardLookup<T> {
	chosenRegion = $state<KillboardRegion | null>(null);
	query = $state('');
	results = $state.raw<SearchResult[]>([]);
	searching = $state(false);
	loading = $state(false);
	error = $state<'search' | 'load' | null>(null);
	shown = $state.raw<T | null>(null);
	loadedRegion = $state<KillboardRegion | null>(null);
	readonly #ports: LookupPorts<T>;
	#searchGen = 0;
	#loadGen = 0;

	constructor(ports: LookupPorts<T>) {
		this.#ports = ports;
	}

	get region(): KillboardRegion {
		return this.chosenRegion ?? this.#ports.defaultRegion();
	}

	get source(): 'live' | 'empty' {
		return this.shown !== null ? 'live' : 'empty';
	}

	setQuery(text: string) {
		this.query = text;
	}

	closeResults() {
		++this.#searchGen;
		this.results = [];
		this.searching = false;
	}

	/** A new region clears everything of the old one. */
	setRegion(region: KillboardRegion) {
		this.chosenRegion = region;
		++this.#searchGen;
		++this.#loadGen;
		this.query = '';
		this.results = [];
		this.searching = false;
		this.loading = false;
		this.error = null;
		this.shown = null;
		this.loadedRegion = null;
	}

	async search(text = this.query): Promise<SearchResult[]> {
		const gen = ++this.#searchGen;
		const region = this.region;
		if (text.trim().length < 2) {
			this.results = [];
			this.searching = false;
			return [];
		}
		this.searching = true;
		this.error = null;
		try {
			const results = await this.#ports.search(region, text);
			if (gen !== this.#searchGen || region !== this.region) return [];
			this.results = results;
			return results;
		} catch (error) {
			if (gen === this.#searchGen) {
				console.error('The killboard search failed:', error);
				this.error = 'search';
				this.results = [];
			}
			return [];
		} finally {
			if (gen === this.#searchGen) this.searching = false;
		}
	}

	async load(id: string): Promise<boolean> {
		const gen = ++this.#loadGen;
		const region = this.region;
		this.closeResults();
		this.query = '';
		this.loading = true;
		this.error = null;
		try {
			const shown = await this.#ports.load(region, id);
			if (gen !== this.#loadGen || region !== this.region) return false;
			this.shown = shown;
			this.loadedRegion = region;
			return true;
		} catch (error) {
			if (gen === this.#loadGen) {
				console.error('The killboard look-up failed:', error);
				this.error = 'load';
			}
			return false;
		} finally {
			if (gen === this.#loadGen) this.loading = false;
		}
	}

	/** Searches a name and loads the result of exactly that name (ignoring case). */
	async open(name: string): Promise<boolean> {
		const results = await this.search(name);
		const match = results.find((r) => r.name.toLowerCase() === name.trim().toLowerCase());
		return match ? this.load(match.id) : false;
	}
}
