export { default as CollapsibleSection, type PanelStates } from './collapsible-section.svelte';
