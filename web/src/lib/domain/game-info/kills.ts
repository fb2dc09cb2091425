/** Kill events of the game-info API as the killboard pages show them. */
import { objectOrEmpty } from '$lib/platform/schemas';

export const EQUIPMENT_SLOTS = [
	'Bag',
	'Head',
	'Cape',
	'MainHand',
	'Armor',
	'OffHand',
	'Shoes',
	'Mount',
	'Potion',
	'Food'
] as const;

export interface GearItem {
	slot: string;
	uniqueName: string;
	enchant: number;
	quality: number;
}
export interface KillPlayer {
	name: string;
	guild: string;
	alliance: string;
	ip: number;
	items: GearItem[];
}
export interface KillEvent {
	id: string;
	fame: number;
	t: string;
	ts: number;
	killer: KillPlayer;
	victim: KillPlayer;
	kind: 'solo' | 'gank' | 'zvz';
	attackers: number;
	participants: { name: string; damage: number | null }[];
	loot: { uniqueName: string; enchant: number; quality: number; count: number }[];
	mark?: 'kill' | 'death';
	/** The raw members, kept for folding battle rosters. */
	members: KillPlayer[];
}

export const record = objectOrEmpty;
export const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
export const num = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
export const str = (value: unknown): string => (typeof value === 'string' ? value : '');

function item(slot: string, raw: unknown): GearItem | null {
	const v = record(raw);
	const type = str(v.Type);
	if (!type) return null;
	const enchant = /@(\d+)$/.exec(type);
	return { slot, uniqueName: type, enchant: enchant ? Number(enchant[1]) : 0, quality: num(v.Quality) || 1 };
}

export function killPlayer(raw: unknown): KillPlayer {
	const v = record(raw);
	const equipment = record(v.Equipment);
	return {
		name: str(v.Name).trim(),
		guild: str(v.GuildName),
		alliance: str(v.AllianceName),
		ip: Math.round(num(v.AverageItemPower)),
		items: EQUIPMENT_SLOTS.flatMap((slot) => {
			const found = item(slot, equipment[slot]);
			return found ? [found] : [];
		})
	};
}

/** Solo for at most one attacker, a gank up to fifteen, a ZvZ above. */
export function killKind(attackers: number): KillEvent['kind'] {
	return attackers <= 1 ? 'solo' : attackers <= 15 ? 'gank' : 'zvz';
}

export function killEvent(raw: unknown): KillEvent {
	const v = record(raw);
	const t = str(v.TimeStamp);
	const parsed = Date.parse(t);
	const participantsRaw = list(v.Participants).map(record);
	const groupRaw = list(v.GroupMembers).map(record);
	const participants = participantsRaw
		.map((p) => ({ name: str(p.Name).trim(), damage: Math.round(num(p.DamageDone)) }))
		.sort((a, b) => (b.damage ?? 0) - (a.damage ?? 0));
	const seen = new Set(participants.map((p) => p.name));
	const all: { name: string; damage: number | null }[] = [...participants];
	for (const member of groupRaw) {
		const name = str(member.Name).trim();
		if (name && !seen.has(name)) {
			seen.add(name);
			all.push({ name, damage: null });
		}
	}
	const attackers = Math.max(participantsRaw.length, num(v.numberOfParticipants), num(v.groupMemberCount));
	return {
		id: String(v.EventId ?? ''),
		fame: num(v.TotalVictimKillFame),
		t,
		ts: Number.isFinite(parsed) ? parsed : 0,
		killer: killPlayer(v.Killer),
		victim: killPlayer(v.Victim),
		kind: killKind(attackers),
		attackers,
		participants: all,
		loot: list(record(v.Victim).Inventory).flatMap((raw) => {
			const found = item('Inventory', raw);
			return found
				? [
						{
							uniqueName: found.uniqueName,
							enchant: found.enchant,
							quality: found.quality,
							count: num(record(raw).Count) || 1
						}
					]
				: [];
		}),
		members: [...participantsRaw, ...groupRaw].map(killPlayer)
	};
}

/** K/D with two decimals; "∞" for kills without deaths, a dash for neither. */
export function kdText(kills: number, deaths: number): string {
	if (deaths === 0) return kills > 0 ? '∞' : '—';
	return (kills / deaths).toFixed(2);
}

/** The colour of a K/D: success from 1.2, accent from 0.85, else danger. */
export function kdTone(kills: number, deaths: number): 'success' | 'accent' | 'danger' {
	const ratio = deaths === 0 ? (kills > 0 ? Infinity : 0) : kills / deaths;
	return ratio >= 1.2 ? 'success' : ratio >= 0.85 ? 'accent' : 'danger';
}
