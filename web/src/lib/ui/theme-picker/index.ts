export { default as ThemePicker } from './theme-picker.svelte';
