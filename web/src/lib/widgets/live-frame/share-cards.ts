/**
 * The share pictures of the live pages: their loot groups and meters turned into cards, with the
 * statistics line of the page's activity.
 */
import { formatGrouped } from '$lib/platform/formats/numbers';
import { formatDateTime, formatDuration } from '$lib/platform/formats/time';
import { t } from '$lib/platform/i18n/translate.svelte';
import {
	cardStats,
	chestCard,
	lootCard,
	meterCard,
	meterSection,
	type CardFigures,
	type CardStat,
	type CARD_STAT_FIGURES,
	type LootCard,
	type MeterCard,
	type MeterInput,
	type MeterSection,
	type StatFigure
} from '$lib/domain/live/share/card';
import type { ChestComparison } from '$lib/domain/live/chest-log';
import type { LootGroup, LootItem } from '$lib/domain/live/loot-groups';
import type { SessionStats } from '$lib/domain/live/sessions/stats';
import type { Snapshot } from '$lib/domain/live/snapshot';
import { tokenCounts } from './tiles';

export type CardActivity = keyof typeof CARD_STAT_FIGURES;

/** The statistics line of an activity's card, in the interface language. */
export function liveCardStats(activity: CardActivity, figures: CardFigures, durationS: number): CardStat[] {
	return cardStats(activity, figures, durationS, {
		label: (figure: StatFigure) => t(`liveSummary.figures.${figure}`),
		perHour: (value) => t('liveSummary.perHourValue', { value }),
		format: formatGrouped
	});
}

/** "Start time · duration" under a card's title. */
export function cardSubtitle(startedAt: number | null, durationS: number): string {
	return [startedAt ? formatDateTime(startedAt) : '', formatDuration(durationS)].filter(Boolean).join(' · ');
}

/** Loot groups as a loot card: one player per group, each item with its value (none without a price). */
export function lootGroupsCard(input: {
	title: string;
	subtitle: string;
	stats: CardStat[];
	groups: readonly LootGroup[];
	me: string;
	hideOtherNames: boolean;
	itemName: (item: LootItem) => string;
}): LootCard {
	return lootCard({
		title: input.title,
		subtitle: input.subtitle,
		stats: input.stats,
		players: input.groups.map((g) => ({
			name: g.looter,
			silver: g.silver,
			items: g.items.map((i) => ({ itemId: i.itemId, name: input.itemName(i), quantity: i.quantity, value: i.value }))
		})),
		me: input.me,
		hideOtherNames: input.hideOtherNames,
		otherName: (n) => t('liveSummary.otherPlayer', { n })
	});
}

/** A chest comparison as a picture: a table per player of looted, deposited and the difference. */
export function chestCompareCard(input: {
	subtitle: string;
	stats: CardStat[];
	comparison: ChestComparison;
	me: string;
	hideOtherNames: boolean;
}): MeterCard {
	return chestCard({
		title: t('live.loot.chest.title'),
		subtitle: input.subtitle,
		stats: input.stats,
		players: input.comparison.players,
		me: input.me,
		hideOtherNames: input.hideOtherNames,
		otherName: (n) => t('liveSummary.otherPlayer', { n }),
		columns: {
			looted: t('live.loot.chest.looted'),
			deposited: t('live.loot.chest.deposited'),
			diff: t('live.loot.chest.difference')
		}
	});
}

/** A meter card of one or more sections, with the column headings of the interface language. */
export function liveMeterCard(title: string, subtitle: string, stats: CardStat[], sections: MeterSection[]): MeterCard {
	return meterCard({
		title,
		subtitle,
		stats,
		sections,
		columns: { damage: t('liveSummary.damage'), dps: 'DPS', healing: t('liveSummary.healing'), kd: t('live.pvp.kd') }
	});
}

export { meterSection, type MeterInput };

/** The figures the token and reputation tiles lead with: the largest gain of each. */
export function leadingGains(stats: SessionStats, snapshot: Snapshot | null): { token: number; reputation: number } {
	const tokens = [...tokenCounts(snapshot).values()];
	return {
		token: Math.max(stats.favor, 0, ...tokens),
		reputation: Math.max(stats.might, stats.standing, stats.smugglersStanding, 0)
	};
}
