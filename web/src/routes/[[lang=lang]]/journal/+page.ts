import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('journal', () => import('$lib/tools/journal/JournalTool.svelte'));
