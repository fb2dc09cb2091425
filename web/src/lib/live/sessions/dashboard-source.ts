/**
 * The saved Live sessions in the form the summaries of a period read: per segment its counters, the
 * player's pickups and harvest, with the session's prices and loot share.
 */
import type { FinishedSegment, SavedSession } from './store.svelte';

export interface PeriodSessionRecord {
	id: string;
	startedAt: number;
	endedAt: number;
	segments: (Omit<FinishedSegment, 'detail' | 'player'> & { player?: string; loot: FinishedSegment['detail']['loot'] })[];
	prices?: Record<string, number>;
	lootShare?: 'own' | 'none' | 'silver' | 'chest';
}

export function periodSessionRecord(record: SavedSession): PeriodSessionRecord {
	return {
		id: record.id,
		startedAt: record.startedAt,
		endedAt: record.endedAt,
		segments: record.segments.map(({ detail, player, ...summary }) => ({ ...summary, ...(player ? { player } : {}), loot: detail.loot })),
		...(record.prices ? { prices: record.prices } : {}),
		...(record.lootShare ? { lootShare: record.lootShare as PeriodSessionRecord['lootShare'] } : {})
	};
}

/** A record source over the Live sessions: loading hydrates them, the list follows their history. */
export function periodSessionSource(sessions: { hydrate(): Promise<void>; readonly history: SavedSession[] }) {
	let cached: { from: SavedSession[]; list: PeriodSessionRecord[] } | null = null;
	return {
		load: () => sessions.hydrate(),
		get list(): PeriodSessionRecord[] {
			const history = sessions.history;
			if (cached?.from !== history) cached = { from: history, list: history.map(periodSessionRecord) };
			return cached.list;
		}
	};
}
