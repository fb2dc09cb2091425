/**
 * The page's farm-site store. Until the account's `farm-sites` resource is connected, sites are kept in the
 * tab, one row per site.
 */
import { desktopNotificationsAllowed, sendDesktopNotification } from '$lib/bridge';
import { readTabJson, tabDataKey, writeTabJson } from '$lib/cloud/tab-store';
import { animals, seeds } from '$lib/game-data/farming';
import { loadNamespaces, localeStore, t } from '$lib/i18n/translate.svelte';
import { loadValue, saveValue } from '$lib/storage/device';
import { FarmSiteStore } from './farm-site-store.svelte';
import { siteLabels, type FarmSite, type Growth } from './farm-sites';

const KEY = tabDataKey('farm-sites', 'farm-sites');
export const NOTIFY_KEY = 'tq-manager:farm-site-notify';

let growth: Map<string, Growth> | null = null;
/** Growth times of seeds and young animals, from the farming tables. */
function growthOf(itemId: string): Growth | null {
	if (!growth) {
		growth = new Map();
		for (const s of seeds()) growth.set(s.seedId, { growSeconds: s.growtime });
		for (const kind of ['meat', 'product', 'mount'] as const)
			for (const a of animals(kind)) growth.set(a.babyId, { growSeconds: a.growtime, secondsPerNutrition: a.secondsPerNutrition });
	}
	return growth.get(itemId.toUpperCase().replace(/@\d+$/, '')) ?? null;
}

export const farmNotify = $state({ on: true });
void loadValue<boolean>(NOTIFY_KEY).then((value) => {
	if (typeof value === 'boolean') farmNotify.on = value;
});

export async function setFarmNotify(on: boolean): Promise<void> {
	if (on && !(await desktopNotificationsAllowed(true))) on = false;
	farmNotify.on = on;
	await saveValue(NOTIFY_KEY, on);
}

function rows(): [string, { data: unknown }][] {
	const value = readTabJson<unknown>(KEY, []);
	return Array.isArray(value) ? (value as [string, { data: unknown }][]) : [];
}

export const farmSites = new FarmSiteStore({
	load: async () => rows().map(([, row]) => row?.data),
	write: async (changed, removed) => {
		const gone = new Set([...removed, ...changed.map((s) => s.key)]);
		writeTabJson(KEY, [...rows().filter(([id]) => !gone.has(id)), ...changed.map((s) => [s.key, { data: s }])]);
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
		const name = !label ? site.key : 'text' in label ? label.text : label.key === 'islands.island' ? t('islands.island', { city: label.city }) : t('islands.unknownZone');
		await sendDesktopNotification(t('islands.notify.title'), t('islands.notify.body', { site: name, count }));
	}
});
