import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('flips', () => import('$lib/tools/flips/FlipsTool.svelte'));
