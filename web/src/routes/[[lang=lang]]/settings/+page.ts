import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('settings', () => import('$lib/features/settings/SettingsTool.svelte'));
