export { default as DialogClose } from './dialog-close.svelte';
