import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('maps', () => import('$lib/tools/maps/MapsTool.svelte'));
