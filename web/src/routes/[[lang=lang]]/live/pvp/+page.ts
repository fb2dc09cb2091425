import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('livePvp', () => import('$lib/tools/livePvp/LivePvpTool.svelte'));
