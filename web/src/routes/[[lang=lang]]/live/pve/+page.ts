import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('livePve', () => import('$lib/tools/livePve/LivePveTool.svelte'));
