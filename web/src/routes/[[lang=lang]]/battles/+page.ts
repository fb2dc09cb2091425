import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('battles', () => import('$lib/features/battles/BattlesTool.svelte'));
