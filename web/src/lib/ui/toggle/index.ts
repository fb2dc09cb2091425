export { default as TagToggle } from './tag-toggle.svelte';
export { default as ExpandToggle } from './expand-toggle.svelte';
