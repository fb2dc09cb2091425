export { default as FilterChips } from './filter-chips.svelte';
