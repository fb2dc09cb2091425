/**
 * What the daily bonus button shows: the craft bonuses of today, each with its signed percentage, and the
 * count of the other events running (the craft festivities are the bonuses, not events of their own).
 */
import { runningEvents, type Festivity, type FestivityList } from '$lib/domain/game-data/festivities';
import { festivityOf } from '$lib/domain/game-data/daily-bonus';
import { activeBonuses, type ActiveBonus } from '$lib/domain/production/daily-bonus';

export interface DailyBonusButton {
	bonuses: ActiveBonus[];
	/** The running events that are no craft festivity: the activities of the menu. */
	events: Festivity[];
}

export function dailyBonusButton(list: FestivityList | null, now: number): DailyBonusButton {
	return {
		bonuses: activeBonuses(list, now),
		events: runningEvents(list, now).filter((e) => !festivityOf(e.name))
	};
}

export interface DailyBonusTexts {
	title: string;
	/** A category's name. */
	category: (id: string) => string;
	/** A percentage signed, without decimals. */
	pct: (pct: number) => string;
	eventCount: (count: number) => string;
}

/** "Daily bonus", followed when anything is active by ": " and each bonus and the event count. */
export function dailyBonusLabel(button: DailyBonusButton, texts: DailyBonusTexts): string {
	const parts = button.bonuses.map((b) => `${texts.category(b.category)} ${texts.pct(b.pct)}`);
	if (button.events.length > 0) parts.push(texts.eventCount(button.events.length));
	return parts.length > 0 ? `${texts.title}: ${parts.join(', ')}` : texts.title;
}
