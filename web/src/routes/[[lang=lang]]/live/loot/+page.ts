import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('liveLoot', () => import('$lib/tools/liveLoot/LiveLootTool.svelte'));
