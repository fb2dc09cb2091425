export { default as TrendBadge } from './trend-badge.svelte';
export { default as PriceAgeBadge } from './price-age-badge.svelte';
export { default as Sparkline } from './sparkline.svelte';
