import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('farming', () => import('$lib/features/farming/FarmingTool.svelte'));
