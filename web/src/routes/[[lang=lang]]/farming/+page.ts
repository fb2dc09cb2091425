import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('farming', () => import('$lib/tools/farming/FarmingTool.svelte'));
