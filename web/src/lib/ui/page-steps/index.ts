export { default as PageSteps, type PageStep } from './page-steps.svelte';
export { default as EmptyList } from './empty-list.svelte';
