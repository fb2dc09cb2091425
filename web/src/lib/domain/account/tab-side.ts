/** What the account data source does to the tab: its owner, its copy, the unsent list and the set-aside copy. */
import { carryOver } from './carry-over';
import type { CloudClient } from './client';
import type { TabSide } from './data-source.svelte';
import * as tabStore from '$lib/platform/storage/tab-store';
import { localStore } from '$lib/platform/storage/local-store';

/**
 * `keepsCopy`: whether signing out leaves the device the account's copy (the desktop program, whose copy is
 * the durable local store); a browser tab clears it, so that the next user of the browser does not see it.
 */
export function tabSide(
	client: CloudClient,
	toast: (key: 'unsent' | 'refused', count: number) => void,
	keepsCopy: () => boolean = () => localStore() !== null,
	now: () => number = Date.now
): TabSide {
	return {
		owner: tabStore.tabOwner,
		setOwner: tabStore.setTabOwner,
		clear: (keepUnsent) => {
			const unsent = keepUnsent ? tabStore.readTabJson<unknown>(tabStore.UNSENT_KEY, null) : null;
			tabStore.forgetTabData();
			if (unsent !== null) tabStore.writeTabJson(tabStore.UNSENT_KEY, unsent);
		},
		leave: (account) => {
			if (keepsCopy()) tabStore.keepTabCopy(account, now());
			else tabStore.forgetTabData();
			tabStore.setTabOwner(null);
		},
		hasUnsent: () => {
			const unsent = tabStore.readTabJson<unknown>(tabStore.UNSENT_KEY, []);
			return Array.isArray(unsent) && unsent.length > 0;
		},
		asideAccount: tabStore.asideAccount,
		restoreAside: () => tabStore.restoreAside(),
		dropAside: tabStore.dropAside,
		setAside: tabStore.setAsideSessionData,
		carry: (id, carry) => carryOver(client, { carry, account: id }, { toast: ({ key, count }) => toast(key, count) })
	};
}
