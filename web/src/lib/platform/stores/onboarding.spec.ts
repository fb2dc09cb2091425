import { beforeEach, describe, expect, it, vi } from 'vitest';

const stored = new Map<string, unknown>();
vi.mock('$lib/platform/storage', () => ({
	loadValue: async (key: string, fallback: unknown = null) => (stored.has(key) ? stored.get(key) : fallback),
	saveValue: vi.fn(async (key: string, value: unknown) => {
		stored.set(key, value);
		return true;
	})
}));

const { Onboarding, isSetupDone } = await import('./onboarding.svelte');

beforeEach(() => stored.clear());

describe('first-run setup flag', () => {
	it.each([
		[null, false],
		[{ version: 0 }, false],
		[{ version: 1 }, true],
		[{ version: 2 }, true],
		[{ version: '1' }, false],
		['done', false]
	])('%j counts as done: %s', (saved, done) => expect(isSetupDone(saved)).toBe(done));

	it('opens once when the setup was never finished, and closing marks it done', async () => {
		const setup = new Onboarding();
		await setup.load();
		expect(setup.open).toBe(true);
		await setup.close();
		expect(stored.get('tq-manager:onboarding')).toEqual({ version: 1 });
		await setup.load();
		expect(setup.open).toBe(false);
		expect(new Onboarding().open).toBe(false);
	});

	it('stays closed when done, and can be reopened from the settings', async () => {
		stored.set('tq-manager:onboarding', { version: 1 });
		const setup = new Onboarding();
		await setup.load();
		expect(setup.open).toBe(false);
		setup.reopen();
		expect(setup.open).toBe(true);
	});
});
