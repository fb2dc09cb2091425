import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('profile', () => import('$lib/tools/profile/ProfileTool.svelte'));
