import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('dashboard', () => import('$lib/features/dashboard/DashboardTool.svelte'));
