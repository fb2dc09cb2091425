import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('battles', () => import('$lib/tools/battles/BattlesTool.svelte'));
