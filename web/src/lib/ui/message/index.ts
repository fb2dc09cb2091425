export { default as MessageWith, splitAtPlaceholder } from './message-with.svelte';
