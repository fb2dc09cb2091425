import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('dashboard', () => import('$lib/tools/dashboard/DashboardTool.svelte'));
