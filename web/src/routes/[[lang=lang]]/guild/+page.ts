import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('guild', () => import('$lib/features/guild/GuildTool.svelte'));
