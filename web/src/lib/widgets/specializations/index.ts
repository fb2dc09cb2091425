export { openSpecializations } from './host.svelte';
