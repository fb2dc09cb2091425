export { default as StatIcon, STAT_ICONS, type StatName } from './stat-icon.svelte';
