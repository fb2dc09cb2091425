import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('labor', () => import('$lib/tools/labor/LaborTool.svelte'));
