import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('livePvp', () => import('$lib/features/live-pvp/LivePvpTool.svelte'));
