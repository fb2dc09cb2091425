import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('liveSummary', () => import('$lib/features/live-summary/LiveSummaryTool.svelte'));
