import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('production', () => import('$lib/features/production/ProductionTool.svelte'));
