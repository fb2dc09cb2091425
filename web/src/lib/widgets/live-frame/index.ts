/** The live page frame and the small pieces the live pages share. */
export { default as LiveFrame } from './LiveFrame.svelte';
export { default as LivePanel } from './LivePanel.svelte';
export { default as PriceWindowPicker } from './PriceWindowPicker.svelte';
export { default as TargetPicker } from './TargetPicker.svelte';
export { default as TabStrip, type StripTab } from './TabStrip.svelte';
export { default as PriceSourceLine } from './PriceSourceLine.svelte';
export { default as ShareBar } from './ShareBar.svelte';
export { default as WeaponIcon } from './WeaponIcon.svelte';
export { default as LootTable } from './LootTable.svelte';
export { default as PriceLine } from './PriceLine.svelte';
export { default as CopyCsv } from './CopyCsv.svelte';
export { default as ExportButton } from './ExportButton.svelte';
export type { PageStat, TileId } from './tiles';
export { default as MeterTable, damageFigures, type MeterFigure, type MeterLine } from './MeterTable.svelte';
