import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('toolbox', () => import('$lib/tools/toolbox/ToolboxTool.svelte'));
