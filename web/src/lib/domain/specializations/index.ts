export { boardSync, specLevels } from './levels.svelte';
