/**
 * The live capture's account-synced settings on the account's settings collection: each one synced setting
 * under its own key, with the live store's own checks. Loaded on first use, so the page's first paint does
 * not wait for the account's code.
 */
import type { SyncedLiveSettings, SyncedSettingsPort } from '$lib/domain/live/settings';
import { SYNCED_DEFINITIONS, SYNCED_NAMES } from '$lib/domain/live/settings';

type Name = keyof SyncedLiveSettings;

async function settings() {
	const { createSetting } = await import('$lib/domain/account/shared-collections.svelte');
	return Object.fromEntries(
		SYNCED_NAMES.map((name) => {
			const definition = SYNCED_DEFINITIONS[name];
			return [
				name,
				createSetting<unknown>(definition.key, {
					fallback: definition.fallback,
					normalize: (v) => definition.normalise(v)
				})
			];
		})
	) as Record<Name, import('$lib/domain/account/settings.svelte').Setting<unknown>>;
}

export function accountLiveSettings(): SyncedSettingsPort {
	let made: ReturnType<typeof settings> | null = null;
	const all = () => (made ??= settings());
	return {
		async load() {
			const list = await all();
			await Promise.all(SYNCED_NAMES.map((name) => list[name].load()));
			return Object.fromEntries(SYNCED_NAMES.map((name) => [name, list[name].value])) as Partial<Record<Name, unknown>>;
		},
		async set(name, _key, value) {
			await (await all())[name].set(value);
		},
		onExternalChange(listener) {
			const stops: (() => void)[] = [];
			let stopped = false;
			void all().then((list) => {
				if (stopped) return;
				for (const name of SYNCED_NAMES)
					stops.push(list[name].onChange(({ value, source }) => source === 'server' && listener(name, value)));
			});
			return () => {
				stopped = true;
				for (const stop of stops) stop();
			};
		}
	};
}
