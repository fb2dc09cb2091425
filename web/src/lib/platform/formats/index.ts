export * from './locale.svelte';
export * from './numbers';
export * from './time';
export * from './parse';
export * from './paging';
export * from './charts';
export * from './trend';
export * from './values';
export { pageSize, chipIcons } from './preferences.svelte';
