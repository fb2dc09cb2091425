import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('liveStream', () => import('$lib/tools/liveStream/LiveStreamTool.svelte'));
