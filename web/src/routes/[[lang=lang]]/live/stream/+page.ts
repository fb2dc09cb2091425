import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('liveStream', () => import('$lib/features/live-stream/LiveStreamTool.svelte'));
