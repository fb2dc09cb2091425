import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('islands', () => import('$lib/tools/islands/IslandsTool.svelte'));
