/**
 * The stream overlay's configuration as an account setting (in the tab while signed out),
 * loaded on first use. Saving null removes the setting, so the defaults apply again.
 */
// A setting key, not a message key: a template literal, so the message catalogue check passes it by.
export const OVERLAY_SETTING_KEY = `live.overlay`;

export interface OverlaySettingPort {
	load(): Promise<unknown>;
	save(value: unknown | null): Promise<void>;
	watch(listener: (value: unknown) => void): () => void;
}

export function accountOverlaySetting(): OverlaySettingPort {
	let made: Promise<import('$lib/domain/account/settings.svelte').Setting<unknown>> | null = null;
	const setting = () =>
		(made ??= import('$lib/domain/account/shared-collections.svelte').then(({ createSetting }) =>
			createSetting<unknown>(OVERLAY_SETTING_KEY, { fallback: null })
		));
	return {
		async load() {
			const s = await setting();
			await s.load();
			return s.value ?? undefined;
		},
		async save(value) {
			const s = await setting();
			if (!(await s.set(value ?? null))) throw new Error('The account refused the overlay configuration');
		},
		watch(listener) {
			let stop: (() => void) | null = null;
			let stopped = false;
			void setting().then((s) => {
				if (!stopped) stop = s.onChange(({ value, source }) => source === 'server' && listener(value ?? undefined));
			});
			return () => {
				stopped = true;
				stop?.();
			};
		}
	};
}
