import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('liveLoot', () => import('$lib/features/live-loot/LiveLootTool.svelte'));
