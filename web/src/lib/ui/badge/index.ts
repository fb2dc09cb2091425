export { default as Badge, badgeClass, badgeVariants, type BadgeTone } from './badge.svelte';
export { default as StatusDot, dotTones, type DotTone } from './status-dot.svelte';
