import { describe, expect, it } from 'vitest';
import { groupMembers, itemPower } from './group';
import { marketEncryption } from './market';
import { addressOfView, viewOfQuery } from './subpage';

describe('item power', () => {
	it.each([
		[
			'a two-handed main hand with an empty off hand counts twice',
			{ mainHand: 'T6_2H_BOW', head: 'T4_HEAD_CLOTH_SET1', armor: null, cape: 'T5_CAPE' },
			(900 * 2 + 700 + 800) / 4
		],
		['enchantments add 100 a level', { mainHand: 'T5_MAIN_SWORD@2', offHand: 'T5_OFF_SHIELD' }, (1000 + 800) / 2],
		[
			'unknown items and empty slots are left out',
			{ mainHand: 'T4_MAIN_SWORD', mount: 'T8_MOUNT_HORSE', cape: 'SKIN_CAPE' },
			700
		],
		['no gear at all', {}, null]
	])('%s', (_, equipment, power) => {
		expect(itemPower(equipment)).toBe(power === null ? null : Math.round(power));
	});

	it('reads the ten slots of each member in order', () => {
		const [me, other] = groupMembers({
			partyMembers: [
				{
					name: 'Aria',
					guild: 'Wolves',
					me: true,
					equipment: ['T4_MAIN_SWORD', null, 'T4_HEAD_PLATE_SET1', null, null, 'T4_BAG', null, null, null, 'T4_MEAL']
				},
				{ name: 'Bram', guild: null, me: false, equipment: [] },
				{ name: '', equipment: [] }
			]
		});
		expect(me).toMatchObject({
			name: 'Aria',
			me: true,
			itemPower: 700,
			equipment: { mainHand: 'T4_MAIN_SWORD', bag: 'T4_BAG', food: 'T4_MEAL', offHand: null }
		});
		expect(other).toMatchObject({ name: 'Bram', guild: null, itemPower: null });
	});
});

describe('market encryption', () => {
	it.each([
		[[], 'unseen', []],
		[[{ activity: 'gold', state: 'clear' }], 'clear', []],
		[
			[
				{ activity: 'mails', state: 'encrypted' },
				{ activity: 'sellOrders', state: 'encrypted' },
				{ activity: 'gold', state: 'clear' }
			],
			'encrypted',
			['sellOrders', 'mails']
		],
		[
			[
				{ activity: 'spells', state: 'encrypted' },
				{ activity: 'gold', state: 'odd' }
			],
			'unseen',
			[]
		]
	])('%o is %s', (rows, status, encrypted) => {
		expect(marketEncryption({ marketEncryption: rows })).toEqual({ status, encrypted });
	});
});

describe('the current and group views', () => {
	it.each([
		['group', 'current', 'group'],
		['unknown', 'group', 'current'],
		[null, 'group', 'group'],
		[null, null, 'current']
	])('tab %s with %s remembered opens %s', (tab, remembered, view) => {
		expect(viewOfQuery(tab, remembered)).toBe(view);
	});

	it('sets or drops only the tab key of the address', () => {
		const url = new URL('http://x/live/pve?tab=group&x=1#top');
		expect(addressOfView(url, 'current')).toBe('/live/pve?x=1#top');
		expect(addressOfView(new URL('http://x/ar/live/pvp'), 'group')).toBe('/ar/live/pvp?tab=group');
	});
});
