/** Today's production bonus: the festivities running now, per category the highest percentage. */
import type { FestivityList } from '$lib/domain/game-data/festivities';
import { activityOf, categoryOfItem, festivityOf } from '$lib/domain/game-data/daily-bonus';

export interface ActiveBonus {
	category: string;
	pct: number;
	end: number;
}

const isRunning = (e: { start: number; end: number }, now: number) => e.start <= now && now < e.end;

/** Running known festivities; per category the highest percentage (with its end); highest first, then by name. */
export function activeBonuses(list: FestivityList | null, now: number): ActiveBonus[] {
	const best = new Map<string, ActiveBonus>();
	for (const event of list?.events ?? []) {
		const known = isRunning(event, now) ? festivityOf(event.name) : null;
		if (!known) continue;
		const held = best.get(known.category);
		if (!held || known.pct > held.pct)
			best.set(known.category, { category: known.category, pct: known.pct, end: event.end });
	}
	return [...best.values()].sort(
		(a, b) => b.pct - a.pct || (a.category < b.category ? -1 : a.category > b.category ? 1 : 0)
	);
}

/** Running activity events with their buffs. */
export function activeActivities(list: FestivityList | null, now: number) {
	const out: { name: string; end: number; buffs: { kind: string; pct: number }[] }[] = [];
	for (const event of list?.events ?? []) {
		const known = isRunning(event, now) ? activityOf(event.name) : null;
		if (known) out.push({ name: event.name, end: event.end, buffs: known.buffs });
	}
	return out;
}

/** The bonus an item's category gets from the active bonuses, else 0. */
export function bonusPctOf(bonuses: readonly ActiveBonus[], itemId: string): number {
	const category = categoryOfItem(itemId);
	return (category && bonuses.find((b) => b.category === category)?.pct) || 0;
}

/** When the list next changes what is active: the next start or end after now (or its expiry), else null. */
export function nextChange(list: FestivityList | null, now: number): number | null {
	let next = Infinity;
	for (const e of list?.events ?? []) for (const t of [e.start, e.end]) if (t > now && t < next) next = t;
	if (list?.expiresAt && list.expiresAt > now && list.expiresAt < next) next = list.expiresAt;
	return Number.isFinite(next) ? next : null;
}
