/**
 * The overlay's view: what the stream overlay draws, built from the live snapshot (or the demo sample)
 * and the overlay configuration, then translated into the user's language before it is published.
 */
import { formatCompact, formatGrouped } from '$lib/platform/formats/numbers';
import { formatHms } from '$lib/platform/formats/time';
import { marketId } from '$lib/domain/game-data/market-ids';
import { countedDeaths, equipmentValue, ownPickups, type GearSource } from '../own-deaths';
import type { SessionStats } from '../sessions/stats';
import { asRecord, listOf, type Pickup, type Snapshot } from '../snapshot';
import { normaliseName } from '../viewer';
import type { OverlayConfig, OverlayLook, SectionName, StatField } from './config';

export interface OverlayContext {
	snapshot: Snapshot | null;
	stats: SessionStats | null;
	unitPrice: (marketId: string) => number | null;
	estimatePrice: (marketId: string) => number | null;
	since: number;
	take: { loot?: Pickup[] } | null;
	itemName: (itemId: string) => string | null;
}

export interface MeterRowView {
	key: string;
	name: string;
	value: string;
	bar: number;
	percent: string | null;
	weapon: string | null;
	me: boolean;
}
export interface LootRowView {
	key: string;
	icon: string | null;
	name: string;
	quantity: string | null;
	tier: string;
	tierLevel: number;
	value: string | null;
}
export interface StatTileView {
	key: StatField;
	labelKey?: string;
	label?: string;
	value: string;
	tone: string | null;
}

interface Titled {
	titleKey?: string;
	emptyKey?: string;
	title?: string;
	empty?: string;
}
export type SectionView =
	| ({ key: 'meter'; kind: 'meter'; weapons: boolean; rows: MeterRowView[] } & Titled)
	| ({ key: 'loot'; kind: 'loot'; icons: boolean; rows: LootRowView[] } & Titled)
	| { key: 'stats'; kind: 'stats'; tiles: StatTileView[] };

export interface OverlayView {
	look: OverlayLook;
	sections: SectionView[];
	badge?: string;
}

const DASH = '—';
const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const positive = (value: number | null) =>
	typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
const playerOf = (snapshot: Snapshot | null) =>
	typeof snapshot?.session?.player === 'string' ? snapshot.session.player : '';

function meterSection(context: OverlayContext, config: OverlayConfig['meter']): SectionView {
	const snapshot = context.snapshot;
	const player = normaliseName(playerOf(snapshot));
	const group = new Set<string>();
	if (player) group.add(player);
	for (const member of listOf<unknown>(snapshot?.partyMembers)) {
		const name = normaliseName(asRecord(member)?.name);
		if (name) group.add(name);
	}
	const field = config.metric === 'heal' ? 'healing' : config.metric === 'damage' ? 'damage' : 'dps';
	const rows = listOf<unknown>(snapshot?.damageMeter)
		.map(asRecord)
		.flatMap((row) => {
			const source = asRecord(row?.source);
			const name = typeof source?.name === 'string' ? source.name : '';
			if (!row || source?.kind !== 'player' || !name) return [];
			if (group.size && !group.has(normaliseName(name))) return [];
			const value = num(row[field]);
			return value > 0 ? [{ name, value, weapon: typeof row.weapon === 'string' ? row.weapon : null }] : [];
		})
		.sort((a, b) => b.value - a.value);
	const listed = rows.reduce((sum, r) => sum + r.value, 0);
	// Without a group every player counts, and the meter lists only its first rows: damage and healing are
	// then measured against the sums over every row, which come beside it.
	const sums = group.size || field === 'dps' ? null : num(asRecord(snapshot?.damageMeterTotals)?.[field]);
	const total = sums !== null && sums >= listed ? sums : listed;
	const best = rows.length ? rows[0].value : 1;
	return {
		key: 'meter',
		kind: 'meter',
		titleKey: `liveOverlay.metric.${config.metric}`,
		weapons: config.showWeapon,
		rows: rows.slice(0, config.players).map((r) => ({
			key: `p:${r.name}`,
			name: r.name,
			value: formatGrouped(Math.round(r.value)),
			bar: r.value / best,
			percent: config.showPercent && total > 0 ? `${Math.round((r.value / total) * 100)}%` : null,
			weapon: config.showWeapon ? r.weapon : null,
			me: config.highlightMe && player !== '' && normaliseName(r.name) === player
		})),
		...(rows.length ? {} : { emptyKey: 'liveOverlay.view.noFight' })
	};
}

const quantityOf = (row: Pickup) => (num(row.quantity) > 0 ? num(row.quantity) : 1);
const rowValue = (context: OverlayContext, row: Pickup) =>
	positive(context.unitPrice(marketId(row.itemId as string))) * quantityOf(row);
const tierOf = (itemId: string) => {
	const match = /^T(\d)_/.exec(itemId);
	return match ? Number(match[1]) : 0;
};

function lootSection(context: OverlayContext, config: OverlayConfig['loot']): SectionView {
	const rows = ownPickups(context.snapshot, playerOf(context.snapshot))
		.sort((a, b) => num(b.at) - num(a.at) || num(b.seq) - num(a.seq))
		.map((row) => ({ row, itemId: row.itemId as string, value: rowValue(context, row) }))
		.filter((r) => tierOf(r.itemId) >= config.minTier && r.value >= config.minValue)
		.slice(0, config.count)
		.map(({ row, itemId, value }): LootRowView => {
			const tier = tierOf(itemId);
			const enchant = /@(\d+)$/.exec(itemId)?.[1];
			const quantity = quantityOf(row);
			return {
				key: `l:${num(row.at)}:${num(row.seq)}`,
				icon: config.showIcons ? itemId : null,
				name: context.itemName(itemId) ?? (typeof row.name === 'string' && row.name ? row.name : itemId),
				quantity: quantity > 1 ? `×${formatGrouped(quantity)}` : null,
				tier: tier ? `T${tier}${enchant ? `.${enchant}` : ''}` : '',
				tierLevel: tier,
				value: config.showValue && value > 0 ? `+${formatCompact(value)}` : null
			};
		});
	return {
		key: 'loot',
		kind: 'loot',
		titleKey: 'liveOverlay.view.lastLoot',
		icons: config.showIcons,
		rows,
		...(rows.length ? {} : { emptyKey: 'liveOverlay.view.noLoot' })
	};
}

/** The loot the player took in: the session take's own rows when there is one, else own pickups since `since`. */
export function lootValue(context: OverlayContext): number {
	const player = normaliseName(playerOf(context.snapshot));
	const rows = context.take
		? listOf<Pickup>(context.take.loot).filter(
				(r) =>
					r.silver !== true &&
					typeof r.itemId === 'string' &&
					r.itemId !== '' &&
					player !== '' &&
					normaliseName(r.looter) === player
			)
		: ownPickups(context.snapshot, playerOf(context.snapshot)).filter((r) => num(r.at) >= context.since);
	return rows.reduce((sum, row) => sum + rowValue(context, row), 0);
}

export interface GearAndLosses {
	gear: { value: number; source: GearSource } | null;
	carried: number;
	losses: { value: number; deaths: number; unpriced: number; manual: number };
}

/** The player's worn gear plus what they carry, and the gear lost at their deaths since `since`. */
export function gearAndLosses(context: OverlayContext, manualGear: number): GearAndLosses {
	const snapshot = context.snapshot;
	const player = playerOf(snapshot);
	const price = (itemId: string) => {
		const id = marketId(itemId);
		const estimate = positive(context.estimatePrice(id));
		return estimate > 0 ? estimate : positive(context.unitPrice(id)) || null;
	};
	const session = asRecord(snapshot?.session) ?? {};
	let carried = 0;
	if (Array.isArray(session.carried)) {
		for (const row of session.carried.map(asRecord)) {
			if (row && typeof row.itemId === 'string')
				carried += (price(row.itemId) ?? 0) * (num(row.quantity) > 0 ? num(row.quantity) : 1);
		}
	} else {
		const upTo = typeof session.lastAt === 'number' ? session.lastAt : context.since;
		const lastDeath = countedDeaths(snapshot, -Infinity)
			.filter((d) => d.at <= upTo)
			.reduce<number | null>((latest, d) => (latest === null || d.at > latest ? d.at : latest), null);
		const carriedSince = typeof session.carriedSince === 'number' ? session.carriedSince : null;
		const from =
			carriedSince === null ? lastDeath : lastDeath === null ? carriedSince : Math.max(carriedSince, lastDeath);
		for (const row of ownPickups(snapshot, player)) {
			const at = num(row.at);
			if ((from === null || at > from) && at <= upTo) carried += (price(row.itemId as string) ?? 0) * quantityOf(row);
		}
	}
	const mine = listOf<unknown>(snapshot?.partyMembers)
		.map(asRecord)
		.find((m) => m?.me === true);
	const equipment = listOf<unknown>(mine?.equipment).filter((id): id is string => typeof id === 'string' && id !== '');
	const worn = equipmentValue(equipment, price, manualGear);
	const gear = worn.source ? { value: worn.value + carried, source: worn.source } : null;
	const losses = { value: 0, deaths: 0, unpriced: 0, manual: 0 };
	for (const death of countedDeaths(snapshot, context.since)) {
		losses.deaths += 1;
		if (death.outcome !== 'full') continue;
		const lost = equipmentValue(death.equipment, price, manualGear);
		if (lost.source === 'manual') losses.manual += 1;
		if (lost.source) losses.value += lost.value;
		else losses.unpriced += 1;
	}
	return { gear, carried, losses };
}

/** The market ids whose estimates a gear value needs: worn gear, gear lost at full deaths, own pickups. */
export function estimateItemIds(snapshot: Snapshot | null): string[] {
	const ids = new Set<string>();
	const add = (id: unknown) => {
		if (typeof id === 'string' && id) ids.add(marketId(id));
	};
	const mine = listOf<unknown>(snapshot?.partyMembers)
		.map(asRecord)
		.find((m) => m?.me === true);
	listOf<unknown>(mine?.equipment).forEach(add);
	for (const death of countedDeaths(snapshot, -Infinity)) if (death.outcome === 'full') death.equipment.forEach(add);
	for (const row of ownPickups(snapshot, playerOf(snapshot))) add(row.itemId);
	ids.delete('');
	return [...ids];
}

function kills(context: OverlayContext): number {
	const player = normaliseName(playerOf(context.snapshot));
	let total = 0;
	for (const fight of listOf<unknown>(context.snapshot?.pvpFights).map(asRecord)) {
		if (!fight) continue;
		const ended = typeof fight.endedAt === 'number' ? fight.endedAt : Infinity;
		if (ended < context.since) continue;
		for (const side of [fight.allies, fight.enemies])
			for (const member of listOf<unknown>(side).map(asRecord))
				if (member && (member.me === true || (player !== '' && normaliseName(member.name) === player)))
					total += num(member.kills);
	}
	return total;
}

const TONES: Partial<Record<StatField, string>> = {
	silver: 'silver',
	silverPerHour: 'silver',
	fame: 'fame',
	famePerHour: 'fame',
	fameCredits: 'fameCredits',
	fameCreditsPerHour: 'fameCredits',
	lootValue: 'value',
	lootPerHour: 'value',
	gearValue: 'value'
};

function statValue(field: StatField, context: OverlayContext, config: OverlayConfig): string | null {
	const stats = context.stats;
	const duration = stats?.durationS ?? 0;
	const money = (value: number | null | undefined) =>
		typeof value === 'number' && Number.isFinite(value) ? formatCompact(value) : null;
	switch (field) {
		case 'duration':
			return duration > 0 ? formatHms(duration) : null;
		case 'silver':
		case 'fame':
		case 'fameCredits':
		case 'silverPerHour':
		case 'famePerHour':
		case 'fameCreditsPerHour':
			return stats ? money(stats[field]) : null;
		case 'lootValue':
			return formatCompact(lootValue(context));
		case 'lootPerHour':
			return duration > 0 ? formatCompact((lootValue(context) * 3600) / duration) : null;
		case 'gearValue': {
			const gear = gearAndLosses(context, config.stats.manualGear).gear;
			return gear ? `${gear.source === 'partial' ? '~' : ''}${formatCompact(gear.value)}` : null;
		}
		case 'kd':
			if (!asRecord(context.snapshot?.summary)) return null;
			return `${formatGrouped(Math.round(kills(context)))} / ${formatGrouped(countedDeaths(context.snapshot, context.since).length)}`;
	}
}

/** The view of a context for a configuration: the enabled blocks in their order; stats only with figures. */
export function buildOverlayView(context: OverlayContext, config: OverlayConfig): OverlayView {
	const sections: SectionView[] = [];
	const builders: Record<SectionName, () => SectionView | null> = {
		meter: () => (config.meter.enabled ? meterSection(context, config.meter) : null),
		loot: () => (config.loot.enabled ? lootSection(context, config.loot) : null),
		stats: () =>
			config.stats.enabled && config.stats.fields.length
				? {
						key: 'stats',
						kind: 'stats',
						tiles: config.stats.fields.map((field) => ({
							key: field,
							labelKey: `liveOverlay.stat.${field}`,
							value: statValue(field, context, config) ?? DASH,
							tone: TONES[field] ?? null
						}))
					}
				: null
	};
	for (const name of config.sections) {
		const section = builders[name]();
		if (section) sections.push(section);
	}
	return { look: { ...config.look }, sections };
}

/** The view with its texts in the user's language, and the product's address as the badge. */
export function translateOverlayView(
	view: OverlayView,
	translate: (key: string) => string,
	badge: string
): OverlayView {
	const sections = view.sections.map((section): SectionView => {
		if (section.kind === 'stats')
			return {
				...section,
				tiles: section.tiles.map(({ labelKey, ...tile }) => ({
					...tile,
					label: labelKey ? translate(labelKey) : (tile.label ?? '')
				}))
			};
		const { titleKey, emptyKey, ...rest } = section;
		return {
			...rest,
			title: titleKey ? translate(titleKey) : (rest.title ?? ''),
			...(emptyKey ? { empty: translate(emptyKey) } : {})
		} as SectionView;
	});
	return { ...view, sections, badge };
}
