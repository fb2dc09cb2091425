import { beforeEach, describe, expect, it, vi } from 'vitest';

const loads = vi.hoisted(() => new Map<string, { resolve: () => void; promise: Promise<void> }>());
const deferred = (locale: string) => {
	let resolve!: () => void;
	const promise = new Promise<void>((r) => (resolve = r));
	loads.set(locale, { resolve, promise });
	return promise;
};

vi.mock('$lib/platform/i18n/translate.svelte', async (importOriginal) => {
	const original = await importOriginal<typeof import('$lib/platform/i18n/translate.svelte')>();
	return { ...original, loadNamespaces: vi.fn((locale: string) => deferred(locale)) };
});

const saved = vi.hoisted(() => new Map<string, unknown>());
vi.mock('$lib/platform/storage/device', () => ({
	loadValue: vi.fn(async (key: string) => saved.get(key) ?? null),
	restoreValue: vi.fn(async (key: string, fallback: unknown, apply: (v: unknown) => void) =>
		apply(saved.get(key) ?? fallback)
	),
	saveValue: vi.fn(async (key: string, value: unknown) => void saved.set(key, value)),
	removeValue: vi.fn(async (key: string) => void saved.delete(key))
}));

const itemLoads = vi.hoisted(() => [] as string[]);
vi.mock('$lib/domain/game-data/item-names.svelte', async (importOriginal) => {
	const original = await importOriginal<typeof import('$lib/domain/game-data/item-names.svelte')>();
	return { ...original, loadItemLocale: vi.fn(async (locale: string) => void itemLoads.push(locale)) };
});

const { ItemLocaleStore, keepRouteLocale, restoreUiLocale } = await import('./item-locale.svelte');
const { localeStore } = await import('$lib/platform/i18n/translate.svelte');
const { formattingLocale } = await import('$lib/platform/formats/locale.svelte');

beforeEach(() => {
	saved.clear();
	loads.clear();
	itemLoads.length = 0;
	localeStore.set('EN-US');
});

describe('changing the UI locale', () => {
	it('ends in the latest choice even when the first catalogue arrives last', async () => {
		const store = new ItemLocaleStore();
		const first = store.changeUiLocale('FR-FR');
		const second = store.changeUiLocale('DE-DE');
		loads.get('DE-DE')!.resolve();
		await second;
		loads.get('FR-FR')!.resolve();
		await first;
		expect(localeStore.locale).toBe('DE-DE');
		expect(saved.get('tq-manager:ui-locale')).toBe('DE-DE');
		expect(formattingLocale()).toBe('de-DE-u-nu-latn');
	});

	it('ignores ids outside the list', async () => {
		await new ItemLocaleStore().changeUiLocale('NL-NL');
		expect(localeStore.locale).toBe('EN-US');
		expect(loads.size).toBe(0);
	});

	it('restores a saved locale, and ignores a saved id outside the list', async () => {
		saved.set('tq-manager:ui-locale', 'JA-JP');
		const restored = await restoreUiLocale();
		expect(restored.locale).toBe('JA-JP');
		expect(localeStore.locale).toBe('JA-JP');
		loads.get('JA-JP')!.resolve();
		await restored.loaded;
		saved.set('tq-manager:ui-locale', 'XX-XX');
		expect((await restoreUiLocale()).locale).toBe('EN-US');
	});
});

describe('the locale of a prefixed address', () => {
	it('is kept for the reloads that follow, written once, and gives way to a later choice', async () => {
		const device = await import('$lib/platform/storage/device');
		saved.set('tq-manager:ui-locale', 'FR-FR');
		await restoreUiLocale((start) => start());
		vi.mocked(device.saveValue).mockClear();
		await keepRouteLocale('FR-FR');
		expect(device.saveValue).not.toHaveBeenCalled();
		await keepRouteLocale('AR-SA');
		await keepRouteLocale('AR-SA');
		expect(device.saveValue).toHaveBeenCalledTimes(1);
		expect((await restoreUiLocale((start) => start())).locale).toBe('AR-SA');
		const store = new ItemLocaleStore();
		const change = store.changeUiLocale('JA-JP');
		loads.get('JA-JP')!.resolve();
		await change;
		expect((await restoreUiLocale((start) => start())).locale).toBe('JA-JP');
	});
});

describe('the item-name locale', () => {
	it('follows the UI locale until the user picks an override, then keeps it', async () => {
		const store = new ItemLocaleStore();
		await store.loadItemNames();
		expect(store.item).toBe('EN-US');
		const change = store.changeUiLocale('FR-FR');
		loads.get('FR-FR')!.resolve();
		await change;
		expect(store.item).toBe('FR-FR');
		await store.setItemLocale('KO-KR');
		expect(saved.get('tq-manager:item-locale')).toBe('KO-KR');
		const next = store.changeUiLocale('ES-ES');
		loads.get('ES-ES')!.resolve();
		await next;
		expect(store.item).toBe('KO-KR');
		await store.setItemLocale('');
		expect(saved.has('tq-manager:item-locale')).toBe(false);
		expect(store.item).toBe('ES-ES');
	});

	it('restores a saved override only when the user has not chosen one', async () => {
		saved.set('tq-manager:item-locale', 'TR-TR');
		const store = new ItemLocaleStore();
		await store.loadItemNames();
		expect(store.itemOverride).toBe('TR-TR');
		expect(itemLoads).toContain('TR-TR');
	});
});
