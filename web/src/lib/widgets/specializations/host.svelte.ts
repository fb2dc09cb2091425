/**
 * One specializations dialog for the whole page, mounted on first use: the planners open it with their
 * items, the settings page through its hook.
 */
import { mount } from 'svelte';
import { specializationDialog } from '$lib/widgets/specializations/specialization-dialog';
import SpecializationDialog from './SpecializationDialog.svelte';
import type { TreeSet } from './view';

const props = $state<{ open: boolean; itemIds: readonly string[]; tree: TreeSet; onclose: () => void }>({
	open: false,
	itemIds: [],
	tree: 'craft',
	onclose: () => (props.open = false)
});
let mounted = false;

/** Opens the dialog on the crafting trees, or on the combat trees with `tree` "combat". */
export function openSpecializations(itemIds: readonly string[] = [], tree: TreeSet = 'craft'): void {
	if (!mounted) {
		mount(SpecializationDialog, { target: document.body, props });
		mounted = true;
	}
	props.itemIds = [...itemIds];
	props.tree = tree;
	props.open = true;
}

specializationDialog.open = () => openSpecializations();
