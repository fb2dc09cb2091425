/**
 * The figure tiles above every live page: what the session brought so far, each with its rate per hour.
 * Labels are catalogue keys; the component translates them.
 */
import type { StatName } from '$lib/components/ui/stat-icon';
import { formatGrouped, formatList } from '$lib/formats/numbers';
import { formatDuration } from '$lib/formats/time';
import type { SessionStats } from '../sessions/stats';
import { asRecord, type Snapshot } from '../snapshot';

export type TileId = 'zone' | 'duration' | 'silver' | 'fame' | 'fameCredits' | 'reputation';

export interface Tile {
	id: TileId;
	icon: StatName;
	label: string;
	/** Shown as is; zone names are game text and go in as text only. */
	value: string;
	/** A rate: its figure and the catalogue key that frames it ("{value}/h"). */
	rate?: { key: string; value: string };
	/** A catalogue key, with its parameters, for a second line. */
	note?: { key: string; params: Record<string, string> };
}

const DASH = '—';

/** The zone as a player reads it; instance ids say only what kind of place they are. */
export function zoneLabel(snapshot: Snapshot | null): { key: string } | { text: string } | null {
	const session = asRecord(snapshot?.session);
	const name = typeof session?.zoneName === 'string' && session.zoneName ? session.zoneName : typeof session?.zone === 'string' ? session.zone : '';
	if (!name) return null;
	const zone = typeof session?.zone === 'string' ? session.zone : name;
	if (zone.startsWith('@')) {
		if (zone.toUpperCase().includes('ISLAND')) return { key: 'live.frame.playerIsland' };
		if (zone.toUpperCase().includes('ARENA')) return { key: 'live.frame.arena' };
	}
	return { text: name };
}

const rate = (value: number | null) => (value === null ? undefined : { key: 'live.frame.perHour', value: formatGrouped(Math.round(value)) });
const gain = (value: number) => `+${formatGrouped(Math.round(value))}`;

const REPUTATIONS = [
	['might', 'live.frame.might'],
	['standing', 'live.frame.standing'],
	['smugglersStanding', 'live.frame.smugglersStanding']
] as const;

/** The tiles named by `ids`, in that order; a reputation tile without any gain is left out. */
export function figureTiles(ids: readonly TileId[], stats: SessionStats, zone: string | null, translate: (key: string) => string): Tile[] {
	const tiles: Tile[] = [];
	for (const id of ids) {
		if (id === 'zone') tiles.push({ id, icon: 'items', label: 'live.frame.zone', value: zone ?? DASH });
		else if (id === 'duration')
			tiles.push({ id, icon: 'duration', label: stats.reset ? 'live.frame.sinceReset' : 'live.frame.session', value: formatDuration(stats.durationS) });
		else if (id === 'silver') tiles.push({ id, icon: 'silver', label: 'live.frame.silver', value: gain(stats.silver), rate: rate(stats.silverPerHour) });
		else if (id === 'fame') tiles.push({ id, icon: 'fame', label: 'live.frame.fame', value: gain(stats.fame), rate: rate(stats.famePerHour) });
		else if (id === 'fameCredits')
			tiles.push({ id, icon: 'fame-credits', label: 'live.frame.fameCredits', value: gain(stats.fameCredits), rate: rate(stats.fameCreditsPerHour) });
		else if (id === 'reputation') {
			// The largest gain leads (ties keep the listed order); the others are named under it.
			const gained = REPUTATIONS.filter(([counter]) => stats[counter] > 0);
			if (!gained.length) continue;
			const lead = gained.reduce((best, next) => (stats[next[0]] > stats[best[0]] ? next : best));
			const others = gained.filter((r) => r !== lead).map(([, key]) => translate(key));
			tiles.push({
				id,
				icon: 'reputation',
				label: 'live.frame.reputation',
				value: `${gain(stats[lead[0]])} ${translate(lead[1])}`,
				rate: rate(stats[`${lead[0]}PerHour`]),
				note: others.length ? { key: 'live.frame.otherFigures', params: { names: formatList(others) } } : undefined
			});
		}
	}
	return tiles;
}
