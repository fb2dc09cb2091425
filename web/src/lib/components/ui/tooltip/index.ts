import { Tooltip as Kit } from 'bits-ui';
export { default as Tooltip } from './tooltip.svelte';
/** One provider near the root shares the open delay of every tooltip. */
export const TooltipProvider = Kit.Provider;
