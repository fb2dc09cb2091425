/** The group panel: the party members the capture saw, their gear and an estimate of their item power. */
import { enchantmentOf, tierOf, withoutEnchantment } from '$lib/domain/game-data/item-ids';
import { asRecord, listOf, type Snapshot } from '$lib/domain/live/snapshot';

/** The ten equipment slots in the order the capture lists them. */
export const EQUIPMENT_SLOTS = [
	'mainHand',
	'offHand',
	'head',
	'armor',
	'shoes',
	'bag',
	'cape',
	'mount',
	'potion',
	'food'
] as const;
export type EquipmentSlot = (typeof EQUIPMENT_SLOTS)[number];
/** The slots whose items make up the item power. */
const POWER_SLOTS: readonly EquipmentSlot[] = ['mainHand', 'offHand', 'head', 'armor', 'shoes', 'cape'];

export interface GroupMember {
	name: string;
	guild: string | null;
	me: boolean;
	equipment: Record<EquipmentSlot, string | null>;
	itemPower: number | null;
}

const GEAR = /^T[1-8]_(MAIN|2H|OFF|HEAD|ARMOR|SHOES|CAPE)(_|$)/;

/**
 * Base power of a piece of gear without its enchantment: 100 a tier above a tier-1 base of 400 for the
 * weapons, armour and capes of the game's tiers; null for anything else.
 */
export function basePower(itemId: string): number | null {
	const id = withoutEnchantment(itemId.toUpperCase());
	if (!GEAR.test(id)) return null;
	return 300 + 100 * tierOf(id);
}

/** Two-handed weapons hold both hands. */
export function isTwoHanded(itemId: string): boolean {
	return /^T[1-8]_2H_/.test(itemId.toUpperCase());
}

/**
 * The average over main hand, off hand, head, armour, shoes and cape of base power + 100 per enchantment;
 * a two-handed main hand counts for the off hand too. Slots without a known power are left out.
 */
export function itemPower(equipment: Partial<Record<EquipmentSlot, string | null>>): number | null {
	const main = equipment.mainHand ?? null;
	const powers: number[] = [];
	for (const slot of POWER_SLOTS) {
		const id = slot === 'offHand' && main && isTwoHanded(main) ? main : (equipment[slot] ?? null);
		if (!id) continue;
		const base = basePower(id);
		if (base !== null) powers.push(base + enchantmentOf(id.toUpperCase()) * 100);
	}
	return powers.length ? Math.round(powers.reduce((a, b) => a + b, 0) / powers.length) : null;
}

/** The snapshot's party members, the player first as the capture gives them. */
export function groupMembers(snapshot: Snapshot | null): GroupMember[] {
	return listOf<unknown>(snapshot?.partyMembers)
		.map(asRecord)
		.filter((row): row is Record<string, unknown> => row !== null && typeof row.name === 'string' && row.name !== '')
		.map((row) => {
			const list = listOf<unknown>(row.equipment);
			const equipment = Object.fromEntries(
				EQUIPMENT_SLOTS.map((slot, i) => [
					slot,
					typeof list[i] === 'string' && list[i] !== '' ? (list[i] as string) : null
				])
			) as Record<EquipmentSlot, string | null>;
			return {
				name: row.name as string,
				guild: typeof row.guild === 'string' && row.guild !== '' ? row.guild : null,
				me: row.me === true,
				equipment,
				itemPower: itemPower(equipment)
			};
		});
}
