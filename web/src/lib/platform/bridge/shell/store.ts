/** The key-value store component: JSON files of key to value in the application data folder. */
import { invoke } from './core';

export class StoreFile {
	readonly path: string;
	readonly #rid: number;

	private constructor(path: string, rid: number) {
		this.path = path;
		this.#rid = rid;
	}

	/** Opens (or creates) a store file; saving happens only when asked. */
	static async load(path: string): Promise<StoreFile> {
		const rid = await invoke<number>('plugin:store|load', { path, autoSave: false });
		return new StoreFile(path, rid);
	}

	/** The value under a key, or undefined when the file has none. */
	async get<T = unknown>(key: string): Promise<T | undefined> {
		const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { rid: this.#rid, key });
		return exists ? value : undefined;
	}

	set(key: string, value: unknown): Promise<unknown> {
		return invoke('plugin:store|set', { rid: this.#rid, key, value });
	}

	delete(key: string): Promise<boolean> {
		return invoke<boolean>('plugin:store|delete', { rid: this.#rid, key });
	}

	keys(): Promise<string[]> {
		return invoke<string[]>('plugin:store|keys', { rid: this.#rid });
	}

	/** Writes the file to disk. */
	save(): Promise<unknown> {
		return invoke('plugin:store|save', { rid: this.#rid });
	}
}
