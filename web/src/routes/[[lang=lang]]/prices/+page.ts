import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('prices', () => import('$lib/tools/prices/PricesTool.svelte'));
