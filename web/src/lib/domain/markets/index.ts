export * from './places';
export * from './quotes';
export { region, regionHost, REGIONS, RegionStore, type RegionId } from './region.svelte';
