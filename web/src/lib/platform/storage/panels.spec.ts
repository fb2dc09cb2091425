import { beforeEach, describe, expect, it, vi } from 'vitest';

const saved = vi.hoisted(() => new Map<string, unknown>());
const gate = vi.hoisted(() => ({ open: () => {}, wait: Promise.resolve() }));
vi.mock('./device', () => ({
	restoreValue: vi.fn(async (key: string, fallback: unknown, apply: (v: unknown) => void) => {
		await gate.wait;
		apply(saved.get(key) ?? fallback);
	}),
	saveValue: vi.fn(async (key: string, value: unknown) => void saved.set(key, value))
}));

const { PanelStore, readPanelStates } = await import('./panels.svelte');

beforeEach(() => {
	saved.clear();
	gate.wait = new Promise((resolve) => (gate.open = resolve));
});

describe('panel open states', () => {
	it('drops entries that are not booleans', () => {
		expect(readPanelStates({ a: true, b: 'yes', c: false, d: null })).toEqual({ a: true, c: false });
		expect(readPanelStates([true])).toEqual({});
	});

	it('merges the restored states under what the user changed before they arrived, and saves', async () => {
		saved.set('tq-manager:live-panels', { meter: false, loot: false, spells: true });
		const store = new PanelStore('tq-manager:live-panels');
		const loading = store.load();
		store.setOpen('loot', true);
		gate.open();
		await loading;
		expect(store.isOpen('meter')).toBe(false);
		expect(store.isOpen('loot')).toBe(true);
		expect(store.isOpen('unknown')).toBe(true);
		expect(store.isOpen('unknown', false)).toBe(false);
		expect(saved.get('tq-manager:live-panels')).toEqual({ meter: false, loot: true, spells: true });
	});

	it('does not save at load when nothing changed before it', async () => {
		const store = new PanelStore('tq-manager:islands-panels');
		gate.open();
		await store.load();
		expect(saved.has('tq-manager:islands-panels')).toBe(false);
	});
});
