import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('toolbox', () => import('$lib/features/toolbox/ToolboxTool.svelte'));
