export { default as SavingNote, showsSavingNote, type SavingState } from './saving-note.svelte';
