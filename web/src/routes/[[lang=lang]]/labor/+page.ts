import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('labor', () => import('$lib/features/labor/LaborTool.svelte'));
