import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('production', () => import('$lib/tools/production/ProductionTool.svelte'));
