import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('journal', () => import('$lib/features/journal/JournalTool.svelte'));
