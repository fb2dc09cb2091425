import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('flips', () => import('$lib/features/flips/FlipsTool.svelte'));
