/** The two small device preferences of the shared formats: table page size and icon-only chips. */
import { restoreValue, saveValue } from '$lib/platform/storage/device';
import { PAGE_SIZES, type PageSize } from './paging';

const isPageSize = (value: unknown): value is PageSize => (PAGE_SIZES as readonly unknown[]).includes(value);

class PageSizeStore {
	current = $state<PageSize>(25);
	#chosen = false;
	#loading: Promise<void> | null = null;

	/** Restores the saved size once, unless the user already chose one. */
	load(): Promise<void> {
		this.#loading ??= restoreValue<unknown>('tq-manager:page-size', null, (value) => {
			if (value === null || this.#chosen) return;
			if (!isPageSize(value)) throw new Error(`Not a page size: ${String(value)}`);
			this.current = value;
		});
		return this.#loading;
	}

	set(size: number) {
		if (!isPageSize(size)) return;
		this.#chosen = true;
		this.current = size;
		void saveValue('tq-manager:page-size', size);
	}
}

class ChipIconsStore {
	iconsOnly = $state(false);
	#chosen = false;
	#loading: Promise<void> | null = null;

	load(): Promise<void> {
		this.#loading ??= restoreValue<unknown>('tq-manager:chip-icons-only', null, (value) => {
			if (value === null || this.#chosen) return;
			if (typeof value !== 'boolean') throw new Error('Not a boolean');
			this.iconsOnly = value;
		});
		return this.#loading;
	}

	setIconsOnly(value: boolean) {
		this.#chosen = true;
		this.iconsOnly = value;
		void saveValue('tq-manager:chip-icons-only', value);
	}
}

export const pageSize = new PageSizeStore();
export const chipIcons = new ChipIconsStore();
