export { default as ItemImage } from './item-image.svelte';
export { default as ItemSlot, QUALITY_FRAME } from './item-slot.svelte';
export { default as ItemName } from './item-name.svelte';
export { itemImageUrl, itemSlotUrl } from './item-image-url';
export { default as ItemLabel } from './item-label.svelte';
