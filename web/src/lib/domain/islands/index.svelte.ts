/**
 * The page's farm-site store, kept in the account's `farm-sites` resource (on the server while signed in,
 * in the tab otherwise), one row per site.
 */
import { desktopNotificationsAllowed, sendDesktopNotification } from '$lib/platform/bridge';
import { resourceCollection } from '$lib/domain/account/resource-collection';
import { createSetting } from '$lib/domain/account/shared-collections.svelte';
import { animals, seeds } from '$lib/domain/game-data/farming';
import { loadNamespaces, localeStore, t } from '$lib/platform/i18n/translate.svelte';
import { loadValue, saveValue } from '$lib/platform/storage/device';
import { FarmSiteStore } from './farm-site-store.svelte';
import { siteLabels, storedSite, type FarmSite, type Growth } from './farm-sites';
import { moveLinkedSet, readLinkedSets, type LinkedSets } from './linked-sets';

export const NOTIFY_KEY = 'tq-manager:farm-site-notify';

let growth: Map<string, Growth> | null = null;
/** Growth times of seeds and young animals, from the farming tables. */
function growthOf(itemId: string): Growth | null {
	if (!growth) {
		growth = new Map();
		for (const s of seeds()) growth.set(s.seedId, { growSeconds: s.growtime });
		for (const kind of ['meat', 'product', 'mount'] as const)
			for (const a of animals(kind))
				growth.set(a.babyId, { growSeconds: a.growtime, secondsPerNutrition: a.secondsPerNutrition });
	}
	return growth.get(itemId.toUpperCase().replace(/@\d+$/, '')) ?? null;
}

/** Young animals eat: their plots carry food and can go hungry. */
export const isAnimal = (itemId: string) => growthOf(itemId)?.secondsPerNutrition !== undefined;

export const farmNotify = $state({ on: true });
void loadValue<boolean>(NOTIFY_KEY).then((value) => {
	if (typeof value === 'boolean') farmNotify.on = value;
});

export async function setFarmNotify(on: boolean): Promise<void> {
	if (on && !(await desktopNotificationsAllowed(true))) on = false;
	farmNotify.on = on;
	await saveValue(NOTIFY_KEY, on);
}

/** The farming set linked to each site, by site key. */
export const linkedSets = createSetting<LinkedSets>('farm-sites.configs', { fallback: {}, normalize: readLinkedSets });

const collection = resourceCollection<FarmSite>('farm-sites', { path: ['farm-sites'], read: storedSite });

export const farmSites = new FarmSiteStore({
	load: async () => {
		await collection.load();
		return collection.list.map((row) => row.data);
	},
	write: async (changed, removed) => {
		const results = await Promise.all([
			...changed.map((site) => collection.put(site.key, site)),
			...removed.map((key) => collection.remove(key))
		]);
		if (results.includes(false)) throw new Error('The account refused a farm site');
	},
	growthOf,
	now: () => Date.now(),
	setTimer: (run, ms) => setTimeout(run, ms),
	clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
	uuid: () => crypto.randomUUID(),
	notificationsOn: () => farmNotify.on,
	notify: async (site: FarmSite, count: number) => {
		await loadNamespaces(localeStore.locale, ['islands']);
		const label = siteLabels([site]).get(site.key);
		const name = !label
			? site.key
			: 'text' in label
				? label.text
				: label.key === 'islands.island'
					? t('islands.island', { city: label.city })
					: t('islands.unknownZone');
		await sendDesktopNotification(t('islands.notify.title'), t('islands.notify.body', { site: name, count }));
	},
	moveLink: (from, to) => void linkedSets.update((sets) => moveLinkedSet(sets, from, to))
});

// Sites that changed on the account (another device, another account signed in) replace the ones held.
collection.onChange(({ source }) => {
	if (source === 'server') farmSites.adoptStored(collection.list.map((row) => row.data));
});
