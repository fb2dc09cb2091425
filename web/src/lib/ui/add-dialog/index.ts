export { default as AddDialog, ADD_TIERS, ADD_ENCHANTS, type AddChoice } from './add-dialog.svelte';
export { searchFamilies, familiesOf, MAX_RESULTS, type FamilyChoice, type ShopMenuCategory } from './search';
