import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('profile', () => import('$lib/features/profile/ProfileTool.svelte'));
