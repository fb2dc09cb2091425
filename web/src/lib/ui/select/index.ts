export { default as Select, selectClass, selectVariants, type SelectProps, type SelectSize } from './select.svelte';
