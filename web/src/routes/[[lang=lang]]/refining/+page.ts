import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('refining', () => import('$lib/features/refining/RefiningTool.svelte'));
