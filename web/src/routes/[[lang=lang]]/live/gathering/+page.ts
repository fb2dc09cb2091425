import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('liveGathering', () => import('$lib/features/live-gathering/LiveGatheringTool.svelte'));
