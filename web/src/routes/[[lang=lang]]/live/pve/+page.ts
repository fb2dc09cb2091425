import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('livePve', () => import('$lib/features/live-pve/LivePveTool.svelte'));
