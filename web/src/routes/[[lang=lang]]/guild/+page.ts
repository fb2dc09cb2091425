import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('guild', () => import('$lib/tools/guild/GuildTool.svelte'));
