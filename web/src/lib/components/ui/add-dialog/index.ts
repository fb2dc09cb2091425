export { default as AddDialog, ADD_TIERS, ADD_ENCHANTS, type AddChoice } from './add-dialog.svelte';
export { searchFamilies, familiesOf, fold, MAX_RESULTS, type FamilyChoice } from './search';
