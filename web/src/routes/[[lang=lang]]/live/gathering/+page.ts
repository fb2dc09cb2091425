import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('liveGathering', () => import('$lib/tools/liveGathering/LiveGatheringTool.svelte'));
