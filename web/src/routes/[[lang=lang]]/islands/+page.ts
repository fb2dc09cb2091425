import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('islands', () => import('$lib/features/islands/IslandsTool.svelte'));
