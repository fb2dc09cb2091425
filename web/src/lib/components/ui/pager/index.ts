export { default as Pager, PAGE_SIZES } from './pager.svelte';
