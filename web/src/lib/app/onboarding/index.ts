/** The first-run setup and what-is-new dialogs, wired to the device storage, the bridge and the build's settings. */
import { fetchReleaseJson, isDesktop } from '$lib/platform/bridge';
import { RELEASE_API_URL, RELEASE_REPO_URL, PAGE_VERSION } from '$lib/platform/build-settings';
import { loadValue, saveValue } from '$lib/platform/storage';
import { WhatsNew } from './whats-new.svelte';

export const whatsNew = new WhatsNew({
	desktop: isDesktop,
	load: (key) => loadValue(key),
	save: (key, value) => saveValue(key, value),
	fetchRelease: (tag, signal) => {
		if (!RELEASE_API_URL) return Promise.reject(new Error('This build names no release repository'));
		return fetchReleaseJson(`${RELEASE_API_URL}/releases/tags/${encodeURIComponent(tag)}`, signal);
	},
	releasePage: (tag) => (RELEASE_REPO_URL ? `${RELEASE_REPO_URL}/releases/tag/${encodeURIComponent(tag)}` : '')
});

export const checkWhatsNew = () => whatsNew.check(PAGE_VERSION);
