export { default as SidePanel, slidePanel } from './side-panel.svelte';
