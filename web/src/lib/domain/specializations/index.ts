export { openSpecializations } from './host.svelte';
export { boardSync, specLevels } from './levels.svelte';
