/**
 * One account resource as a synced collection on its request path: on the maker's server while the account
 * data source is in server mode, in the tab otherwise. A build without the account API keeps every
 * resource in the tab, through a data source that is never signed in.
 */
import { requestPath } from '$lib/platform/net/path';
import { readListPage, readRow } from './answers';
import { CloudClient, listAllPages, queryString } from './client';
import type { DataSource } from './data-source.svelte';
import { cloudClient, dataSource, savingToast } from './cloud';
import { SyncedCollection, type Endpoint } from './synced-collection.svelte';

export interface ResourceShape<T> {
	/** The request path's leading segments, such as ["flips", "lots"]. */
	path: readonly string[];
	/** The body sent for a row; the data itself unless the resource wraps it. */
	wrap?: (data: T) => unknown;
	/** The data of a row the server answers; null drops an unreadable row. */
	read: (row: unknown) => T | null;
}

/** The requests of a resource: paged lists, and PUT and DELETE with the row's version. */
export function resourceEndpoint<T>(shape: ResourceShape<T>): Endpoint<T> {
	const base = requestPath(...shape.path);
	return {
		list: async (client) => {
			const items = await listAllPages((params) => client.get(`${base}${queryString(params)}`, readListPage));
			return items.filter((row) => shape.read(row) !== null);
		},
		put: (client, id, data, version) =>
			client
				.put(`${base}${requestPath(id)}`, shape.wrap ? shape.wrap(data) : data, version, readRow)
				.then((a) => a.row),
		remove: (client, id, version) => client.remove(`${base}${requestPath(id)}`, version),
		idOf: (row) => String((row as { id?: unknown }).id ?? ''),
		dataOf: (row) => shape.read(row) as T
	};
}

/** The data source of a build without the account API: always signed out, so rows stay in the tab. */
const signedOut = {
	epoch: 0,
	degraded: false,
	adopted: false,
	whenAdopted: null,
	ready: () => Promise.resolve(),
	modeFor: () => 'session' as const,
	holds: () => false,
	awaits: () => false,
	reportFailure: () => Promise.resolve(),
	reportIngestBudget: () => false,
	budgetSpent: () => false,
	onServerBack: () => () => {}
} as unknown as DataSource;

const offlineClient = new CloudClient({ origin: 'http://127.0.0.1', auth: { mode: 'cookie' } });

/** The synced collection of a resource, wired to the page's account data source when the build has one. */
export function resourceCollection<T>(resource: string, shape: ResourceShape<T>, name = resource): SyncedCollection<T> {
	return new SyncedCollection<T>(
		name,
		{ resource, endpoint: resourceEndpoint(shape) },
		{ client: cloudClient ?? offlineClient, source: dataSource ?? signedOut, toast: savingToast }
	);
}

/** A collection that lives in the tab alone, whatever the account: for tests and tab-only resources. */
export function tabCollection<T>(resource: string, shape: ResourceShape<T>, name = resource): SyncedCollection<T> {
	return new SyncedCollection<T>(
		name,
		{ resource, endpoint: resourceEndpoint(shape), tabOnly: true },
		{ client: offlineClient, source: signedOut }
	);
}

/** Whether the account keeps a resource on the server now. */
export function keptOnServer(resource: string): boolean {
	return dataSource?.modeFor(resource) === 'server';
}
