import { describe, expect, it, vi } from 'vitest';
import type { Snapshot } from '$lib/domain/live';
import { followAccountHooks } from './account-hooks';

function feed() {
	const listeners: ((s: Snapshot | null) => void)[] = [];
	return {
		capturing: true,
		snapshot: null as Snapshot | null,
		subscribe: (_name: 'snapshot', listener: (s: Snapshot | null) => void) => (listeners.push(listener), () => {}),
		send: (s: unknown) => listeners.forEach((l) => l(s as Snapshot))
	};
}

describe('account hooks of the background work', () => {
	it('hands each new journal summary and farm report to its store once, and only while capturing', async () => {
		const capture = feed();
		const journal = { connect: vi.fn() };
		const sites = { load: vi.fn(async () => {}), connect: vi.fn() };
		followAccountHooks(capture, {
			journal: async () => journal,
			farmSites: async () => sites,
			overlay: async () => ({ restore: vi.fn() }),
			overlayWanted: () => false
		});
		const seen = { seenAt: 1, updatedAt: 2, player: 'Aria' };
		const farms = [{ key: 'S1' }];
		capture.send({ journal: seen, farmSites: farms });
		capture.send({ journal: seen, farmSites: farms });
		capture.send({ farmSites: [] });
		capture.capturing = false;
		capture.send({ journal: { ...seen, updatedAt: 3 }, farmSites: [{ key: 'S2' }] });
		await vi.waitFor(() => expect(sites.connect).toHaveBeenCalled());
		expect(journal.connect.mock.calls).toEqual([[seen]]);
		expect(sites.connect.mock.calls).toEqual([[farms]]);
		expect(sites.load).toHaveBeenCalledBefore(sites.connect);
	});

	it('takes the snapshot that came before it started', async () => {
		const capture = feed();
		capture.snapshot = { farmSites: [{ key: 'S1' }] } as unknown as Snapshot;
		const sites = { load: vi.fn(async () => {}), connect: vi.fn() };
		followAccountHooks(capture, {
			journal: async () => ({ connect() {} }),
			farmSites: async () => sites,
			overlay: async () => ({ restore: vi.fn() }),
			overlayWanted: () => false
		});
		await vi.waitFor(() => expect(sites.connect).toHaveBeenCalledWith([{ key: 'S1' }]));
	});

	it('restores the overlay only when it was left on', async () => {
		for (const wanted of [true, false]) {
			const restore = vi.fn(async () => {});
			followAccountHooks(feed(), {
				journal: async () => ({ connect() {} }),
				farmSites: async () => ({ load: async () => {}, connect() {} }),
				overlay: async () => ({ restore }),
				overlayWanted: () => wanted
			});
			await new Promise((r) => setTimeout(r, 0));
			expect(restore).toHaveBeenCalledTimes(wanted ? 1 : 0);
		}
	});
});
