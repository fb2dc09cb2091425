export { default as NumberInput } from './number-input.svelte';
export { default as IntegerInput } from './integer-input.svelte';
