/**
 * The loot share dialog's draft and the share it stands for. Chest takes are offered from the session's
 * captured takes made since the share's start (else the session's), each valued at its rounded quantity
 * times the unit price.
 */
import { MAX_TAKES, effectiveShare, type CapturedTake, type LootShare } from '$lib/domain/live/sessions/loot-share';

export interface ShareDraft {
	mode: LootShare['mode'];
	/** Silver received, as typed. */
	amount: number;
	/** Per offered take, whether it was the user's. */
	checked: boolean[];
}

export type OfferedTake = CapturedTake & { value: number };

type SharedSession = { startedAt: number; lootShare?: unknown; chestTakes?: readonly CapturedTake[] };

/** Where the offered takes start: the chest share's own start, else the session's. */
export function takesSince(session: SharedSession): number {
	const share = effectiveShare(session.lootShare);
	return share.mode === 'chest' ? share.since : session.startedAt;
}

export function offeredTakes(session: SharedSession, unitPrice: (item: string) => number): OfferedTake[] {
	const since = takesSince(session);
	return (session.chestTakes ?? [])
		.filter((take) => take.at >= since)
		.slice(0, MAX_TAKES)
		.map((take) => {
			const price = unitPrice(take.item);
			return {
				...take,
				value: Math.round(take.quantity) * (Number.isFinite(price) && price > 0 ? Math.round(price) : 0)
			};
		});
}

/**
 * The share the draft stands for: silver rounded and never below 0, the checked takes in their exact form;
 * null when the silver is not a number (refused, never kept as 0).
 */
export function shareOfDraft(draft: ShareDraft, offered: readonly OfferedTake[], since: number): LootShare | null {
	switch (draft.mode) {
		case 'silver':
			if (!Number.isFinite(draft.amount)) return null;
			return { mode: 'silver', amount: Math.min(Number.MAX_SAFE_INTEGER, Math.max(0, Math.round(draft.amount))) };
		case 'chest':
			return {
				mode: 'chest',
				since: Math.max(0, Math.round(since)),
				takes: offered
					.filter((_, i) => draft.checked[i])
					.map((take) => ({
						item: take.item,
						quality: take.quality,
						quantity: Math.min(2147483647, Math.max(1, Math.round(take.quantity))),
						value: take.value
					}))
			};
		default:
			return { mode: draft.mode };
	}
}
