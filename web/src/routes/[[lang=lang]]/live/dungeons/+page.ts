import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('liveDungeons', () => import('$lib/tools/liveDungeons/LiveDungeonsTool.svelte'));
