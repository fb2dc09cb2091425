/**
 * A launch opened from the production page for its planner: the planner page takes it when it opens
 * (`takeLaunch`), loads the batch's list and keeps tracking it.
 */
import type { LaunchKind } from '$lib/domain/production';

let pending: { kind: LaunchKind; id: string } | null = null;

/** The planners a batch can be opened in, by kind. */
export const LAUNCH_PAGES: Partial<Record<LaunchKind, string>> = {
	crafting: '/crafting',
	refining: '/refining',
	farming: '/farming'
};

export function handLaunch(kind: LaunchKind, id: string): void {
	pending = { kind, id };
}

/** The launch handed to this planner, once; null when none waits for it. */
export function takeLaunch(kind: LaunchKind): string | null {
	if (pending?.kind !== kind) return null;
	const { id } = pending;
	pending = null;
	return id;
}
