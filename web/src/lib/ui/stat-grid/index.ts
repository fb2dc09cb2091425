export { default as StatGrid } from './stat-grid.svelte';
export { default as StatTile } from './stat-tile.svelte';
