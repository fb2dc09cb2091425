/** Marks on navigation links for Live pages that have activity the user has not looked at yet. */
import { harvestActions } from '$lib/domain/live/gathering';
import { asRecord, listOf, type Pickup, type PveFight, type Snapshot } from '$lib/domain/live/snapshot';

export class NavDots {
	ids = $state<string[]>([]);
	#tokens = new Map<string, string>();
	#shown: string | null = null;

	has = (id: string) => this.ids.includes(id);

	/** Takes the latest activity token of a page; a change of a known token marks the page. */
	report(id: string, token: string | null | undefined): void {
		if (token == null) return;
		const stored = this.#tokens.get(id);
		if (stored === token) return;
		if (token === 'empty' && stored !== undefined) return;
		this.#tokens.set(id, token);
		if (stored === undefined || this.#shown === id || this.has(id)) return;
		this.ids = [...this.ids, id];
	}

	/** The page now being shown (or none): its mark goes. */
	visit(id: string | null | undefined): void {
		this.#shown = id ?? null;
		if (id && this.has(id)) this.ids = this.ids.filter((i) => i !== id);
	}
}

export const navDots = new NavDots();

/** What the activity tokens are computed from; filled from the live capture. */
export interface ActivityInputs {
	/** False until the first snapshot arrived: every token is then null. */
	hasSnapshot: boolean;
	/** Start times of the finished fights. */
	finishedFightStarts: readonly number[];
	currentFight: { startedAt: number; kills: number } | null;
	/** Ids of the PvP fights, with whether each is a duel. */
	pvpFights: readonly { id: number; duel: boolean }[];
	hideDuels: boolean;
	harvestActions: number;
	/** Sequence numbers of the loot pickups. */
	pickupSeqs: readonly number[];
	currentDungeonRunId: string | null;
	zone: string | null;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** What the tokens are made of in a snapshot, with the hide-duels setting and the dungeon run being played. */
export function activityInputs(
	snapshot: Snapshot | null,
	hideDuels: boolean,
	currentDungeonRunId: string | null
): ActivityInputs {
	const current = asRecord(snapshot?.currentFight) as PveFight | null;
	return {
		hasSnapshot: snapshot !== null,
		finishedFightStarts: listOf<PveFight>(snapshot?.fights)
			.map((fight) => asRecord(fight)?.startedAt)
			.filter(finite),
		currentFight: current ? { startedAt: Number(current.startedAt) || 0, kills: Number(current.kills) || 0 } : null,
		pvpFights: listOf<unknown>(snapshot?.pvpFights).flatMap((raw) => {
			const fight = asRecord(raw);
			return fight && finite(fight.id) ? [{ id: fight.id, duel: fight.duel === true }] : [];
		}),
		hideDuels,
		harvestActions: harvestActions(snapshot),
		pickupSeqs: listOf<Pickup>(snapshot?.lootLog)
			.map((row) => asRecord(row)?.seq)
			.filter(finite),
		currentDungeonRunId,
		zone: typeof snapshot?.session?.zone === 'string' && snapshot.session.zone !== '' ? snapshot.session.zone : null
	};
}

/** One token per page id; a page whose token changes gets a mark. */
export function activityTokens(input: ActivityInputs): Record<string, string | null> {
	if (!input.hasSnapshot)
		return {
			'live-pve': null,
			'live-pvp': null,
			'live-gathering': null,
			'live-loot': null,
			'live-dungeons': null,
			maps: null
		};
	const fights = input.currentFight || input.finishedFightStarts.length;
	const latestFinished = input.finishedFightStarts.length ? maxOf(input.finishedFightStarts) : '';
	const pvp = input.pvpFights.filter((f) => !(input.hideDuels && f.duel)).map((f) => f.id);
	return {
		'live-pve': fights
			? [latestFinished, input.currentFight?.startedAt ?? '', input.currentFight?.kills ?? ''].join(':')
			: 'empty',
		'live-pvp': pvp.length ? String(maxOf(pvp)) : 'empty',
		'live-gathering': input.harvestActions > 0 ? String(input.harvestActions) : 'empty',
		'live-loot': input.pickupSeqs.length ? String(maxOf(input.pickupSeqs)) : 'empty',
		'live-dungeons': input.currentDungeonRunId ?? '',
		maps: input.zone ?? null
	};
}

const maxOf = (values: readonly number[]) => values.reduce((a, b) => (b > a ? b : a), -Infinity);
