/**
 * How the settings page opens the specialization dialog of the crafting tools: the crafting feature
 * registers its opener here; until it has, the page takes the user to the crafting page instead.
 */
export const specializationDialog: { open: (() => void) | null } = { open: null };
