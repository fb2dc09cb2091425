import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('liveSummary', () => import('$lib/tools/liveSummary/LiveSummaryTool.svelte'));
