/** Test set-up: the loopback account API for one spec file, emptied before each test, with a fresh tab. */
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { startAccountApiFake } from '../../../../tests/fakes/account-api.js';
import type { CloudClient } from './client';
import { DataSource } from './data-source.svelte';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { tabSide } from './tab-side';
import { useTabStorage } from '$lib/platform/storage/tab-store';

export interface AccountApiFake {
	origin: string;
	state: {
		/** Bearer token → the account it signs in. */
		tokens: Map<string, string>;
		requests: { method: string; path: string; headers: Record<string, string | undefined>; body?: unknown }[];
		script: unknown[];
		rows: Map<string, { version: number; data: unknown }>;
		counters: Map<string, Record<string, number>>;
		liveSessions: Map<string, unknown[]>;
		healthy: boolean;
		down: boolean;
	};
	close(): Promise<void>;
}

export function useAccountApiFake() {
	const handle = { fake: null as unknown as AccountApiFake, storage: memoryStorage() };
	beforeAll(async () => {
		handle.fake = (await startAccountApiFake()) as AccountApiFake;
	});
	afterAll(() => handle.fake.close());
	beforeEach(() => {
		const { state } = handle.fake;
		state.requests.length = 0;
		state.script.length = 0;
		state.rows.clear();
		state.counters.clear();
		state.liveSessions.clear();
		state.healthy = true;
		state.down = false;
		handle.storage = memoryStorage();
		useTabStorage(() => handle.storage);
	});
	return handle;
}

/** A data source signed in as the fake's "acc-1", whose tab already belongs to that account. */
export function signedInSource(client: CloudClient, timers: (() => void)[] = []): DataSource {
	return new DataSource({
		health: () => client.health(),
		session: () => client.session(),
		tab: {
			owner: () => 'acc-1',
			setOwner: () => {},
			clear: () => {},
			leave: () => {},
			hasUnsent: () => false,
			asideAccount: () => null,
			restoreAside: () => {},
			dropAside: () => {},
			setAside: () => {},
			carry: async () => ({ unreachable: false })
		},
		device: { get: () => null, set: () => {}, remove: () => {} },
		setTimer: (run) => timers.push(run),
		clearTimer: () => void timers.splice(0),
		log: () => {}
	});
}

/**
 * The data source as the page makes it, over the fake and the test's tab: who is signed in comes from the
 * client's token, the tab side is the real one (`keepsCopy` as in the desktop program when true). The retry
 * timer is the test's to fire.
 */
export function accountSource(client: CloudClient, timers: (() => void)[] = [], keepsCopy?: () => boolean): DataSource {
	return new DataSource({
		health: () => client.health(),
		session: () => client.session(),
		tab: tabSide(client, () => {}, keepsCopy),
		device: { get: () => null, set: () => {}, remove: () => {} },
		setTimer: (run) => timers.push(run),
		clearTimer: () => void timers.splice(0),
		log: () => {}
	});
}
