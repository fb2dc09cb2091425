import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('maps', () => import('$lib/features/maps/MapsTool.svelte'));
