import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('prices', () => import('$lib/features/prices/PricesTool.svelte'));
