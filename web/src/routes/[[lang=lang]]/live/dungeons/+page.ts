import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('liveDungeons', () => import('$lib/features/live-dungeons/LiveDungeonsTool.svelte'));
