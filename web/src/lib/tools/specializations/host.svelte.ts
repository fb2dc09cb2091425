/**
 * One specializations dialog for the whole page, mounted on first use: the planners open it with their
 * items, the settings page through its hook.
 */
import { mount } from 'svelte';
import { specializationDialog } from '$lib/settings/specialization-dialog';
import SpecializationDialog from './SpecializationDialog.svelte';

const props = $state<{ open: boolean; itemIds: readonly string[]; onclose: () => void }>({ open: false, itemIds: [], onclose: () => (props.open = false) });
let mounted = false;

export function openSpecializations(itemIds: readonly string[] = []): void {
	if (!mounted) {
		mount(SpecializationDialog, { target: document.body, props });
		mounted = true;
	}
	props.itemIds = [...itemIds];
	props.open = true;
}

specializationDialog.open = () => openSpecializations();
