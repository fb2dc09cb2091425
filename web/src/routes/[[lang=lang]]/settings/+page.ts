import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('settings', () => import('$lib/tools/settings/SettingsTool.svelte'));
