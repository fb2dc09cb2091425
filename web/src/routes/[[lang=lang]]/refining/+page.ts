import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('refining', () => import('$lib/tools/refining/RefiningTool.svelte'));
