/**
 * A saved set chosen on the settings page for its planner: the planner page takes it when it opens
 * (`takeSavedSet`), loads it with its own rules and re-applies its prices.
 */
import type { TemplateKind } from '$lib/domain/account/character-data.svelte';

let pending: { kind: TemplateKind; id: string } | null = null;

export const SET_PAGES: Record<TemplateKind, { path: string; labelKey: string }> = {
	craft: { path: '/crafting', labelKey: 'nav.crafting' },
	refine: { path: '/refining', labelKey: 'nav.refining' },
	farm: { path: '/farming', labelKey: 'nav.farming' },
	labor: { path: '/labor', labelKey: 'nav.labor' }
};

export function handSavedSet(kind: TemplateKind, id: string): void {
	pending = { kind, id };
}

/** The set handed to this planner, once; null when none waits for it. */
export function takeSavedSet(kind: TemplateKind): string | null {
	if (pending?.kind !== kind) return null;
	const { id } = pending;
	pending = null;
	return id;
}
