import { describe, expect, it } from 'vitest';
import { loadItemLocale, rawItemName } from '$lib/domain/game-data/item-names.svelte';
import { LOCALE_IDS } from '$lib/platform/i18n/locales';
import {
	defaultProfileName,
	nameTaken,
	newProfileId,
	profileOfChoice,
	readLoadProfiles,
	sameName,
	type LoadProfile
} from './load-profiles';
import {
	capacityOf,
	LOAD_TABLE,
	loadOf,
	loadScale,
	mountOf,
	slotFamilies,
	slotLoad,
	slotMaxEnchant,
	type LoadSlots,
	type SlotItem
} from './max-load';
import { OXEN } from './travel';

const item = (baseId: string, tier: number, enchant = 0, quality = 1): SlotItem => ({ baseId, tier, enchant, quality });
const slots = (over: Partial<LoadSlots> = {}): LoadSlots => ({
	bag: null,
	mount: null,
	shoes: null,
	food: null,
	...over
});
// f(p) = 25.139 × 1.2196^(p / 100) − 25.28, worked out by hand for the item powers the cases use.
const F700 = 75.61506;
const F760 = 88.37809;
const F800 = 97.77162;

describe('load table', () => {
	it('has the game counts and the telling rows', () => {
		expect(Object.keys(LOAD_TABLE.bags)).toHaveLength(12);
		expect(Object.keys(LOAD_TABLE.mounts)).toHaveLength(38);
		expect(Object.keys(LOAD_TABLE.shoes)).toHaveLength(149);
		expect(LOAD_TABLE.bags.T4_BAG).toEqual({ raw: 1, itemPower: [700, 800, 900, 1000, 1100], ignoresScaling: false });
		expect(LOAD_TABLE.bags.T8_BAG.itemPower).toEqual([1100, 1200, 1300, 1400, 1500]);
		expect(LOAD_TABLE.bags.T4_BAG_INSIGHT.raw).toBe(0.9);
		expect(LOAD_TABLE.mounts.T4_MOUNT_OX).toEqual({ raw: 21.9, itemPower: [700], ignoresScaling: false });
		expect(LOAD_TABLE.mounts.T8_MOUNT_OX).toMatchObject({ raw: 16.18, itemPower: [1100] });
		expect(LOAD_TABLE.mounts.T3_MOUNT_HORSE).toMatchObject({ raw: 1.25, itemPower: [600] });
		expect(Object.values(LOAD_TABLE.mounts).filter((m) => m.ignoresScaling)).toHaveLength(2);
		// The oxen carry what the fast-travel tax counts them for.
		for (const ox of OXEN)
			expect(slotLoad('mounts', { baseId: 'MOUNT_OX', tier: ox.tier, enchant: 0, quality: 1 })).toBeCloseTo(
				ox.capacityKg,
				0
			);
		expect(Object.values(LOAD_TABLE.shoes).every((s) => s.raw === 0.3)).toBe(true);
	});

	it('offers the pickers the families, tiers and enchantments of each slot', () => {
		expect(slotFamilies('bag')).toEqual([
			{ baseId: 'BAG', tiers: [2, 3, 4, 5, 6, 7, 8] },
			{ baseId: 'BAG_INSIGHT', tiers: [4, 5, 6, 7, 8] }
		]);
		expect(slotFamilies('food').map((f) => `${f.baseId}:${f.tiers.join(',')}`)).toEqual([
			'MEAL_PIE:3,5,7',
			'MEAL_PIE_FISH:3,5,7'
		]);
		expect([
			slotMaxEnchant('bag', 'BAG', 3),
			slotMaxEnchant('bag', 'BAG', 4),
			slotMaxEnchant('mount', 'MOUNT_OX', 4),
			slotMaxEnchant('food', 'MEAL_PIE', 5)
		]).toEqual([0, 4, 0, 3]);
	});
});

describe('max load', () => {
	it('scales by item power', () => {
		expect(loadScale(700)).toBeCloseTo(F700, 4);
		expect(loadScale(800)).toBeCloseTo(F800, 4);
	});

	it.each([
		['a tier 4 bag alone', slots({ bag: item('BAG', 4) }), { bagKg: F700, subtotalKg: 50 + F700, totalKg: 50 + F700 }],
		['a masterpiece bag counts 100 more item power', slots({ bag: item('BAG', 4, 0, 5) }), { bagKg: F800 }],
		['an enchanted bag takes its enchantment’s item power', slots({ bag: item('BAG', 4, 1) }), { bagKg: F800 }],
		['an enchantment past the list is clamped', slots({ bag: item('BAG', 3, 2) }), { bagKg: loadScale(600) }],
		[
			'an excellent mount counts 60 more; its enchantment is ignored',
			slots({ mount: item('MOUNT_OX', 4, 3, 4) }),
			{ mountKg: 21.9 * F760 }
		],
		[
			'a mount that ignores the scaling adds its kilograms',
			slots({ mount: item('MOUNT_MAMMOTH_TRANSPORT', 8, 0, 5) }),
			{ mountKg: 22500 }
		],
		['plate shoes', slots({ shoes: item('SHOES_PLATE_SET1', 4) }), { shoesKg: 0.3 * F700 }],
		[
			'an unknown item adds nothing',
			slots({ bag: item('BAG', 1), shoes: item('SHOES_NONE', 4) }),
			{ bagKg: 0, shoesKg: 0, totalKg: 50 }
		],
		[
			'a heavy negative mount stops at 0',
			slots({ mount: item('MOUNT_ARMORED_HORSE', 5) }),
			{ mountKg: -0.8 * F800, subtotalKg: 0, totalKg: 0 }
		]
	])('%s', (_name, s, expected) => {
		const figures = loadOf(s);
		for (const [key, value] of Object.entries(expected))
			expect(figures[key as keyof typeof figures], key).toBeCloseTo(value, 3);
	});

	it('raises the whole subtotal by the pie, not only the bag', () => {
		const s = slots({ bag: item('BAG', 4), shoes: item('SHOES_PLATE_SET1', 4), food: item('MEAL_PIE', 3, 2) });
		const figures = loadOf(s);
		expect(figures.foodPct).toBeCloseTo(20, 9);
		expect(figures.totalKg).toBeCloseTo((50 + F700 + 0.3 * F700) * 1.2, 3);
		expect(capacityOf(s)).toBe(figures.totalKg);
		expect(loadOf(slots({ food: item('MEAL_PIE_FISH', 5, 3) })).foodPct).toBeCloseTo(26.3, 9);
		expect(loadOf(slots({ food: item('MEAL_STEW', 3) })).foodPct).toBe(0);
	});

	it('names the mount of a profile', () => {
		expect(mountOf(slots({ mount: item('MOUNT_OX', 8) }))).toBe('T8_MOUNT_OX');
		expect(mountOf(slots())).toBeNull();
	});
});

const profile = (id: string, name: string, over: Partial<LoadSlots> = {}): LoadProfile => ({
	id,
	name,
	slots: slots(over)
});

describe('load profiles', () => {
	it('compares names trimmed, without accents and case', () => {
		expect(sameName('Éclair', 'eclair ')).toBe(true);
		expect(sameName('a'.repeat(40) + 'x', 'a'.repeat(40) + 'y')).toBe(true);
		expect(sameName('Ox run', 'Ox  run')).toBe(false);
		const list = [profile('a', 'Gather'), profile('b', 'Ox run')];
		expect(nameTaken(list, ' gather')).toBe(true);
		expect(nameTaken(list, 'gather', 'a')).toBe(false);
		expect(nameTaken(list, '  ')).toBe(false);
	});

	it('names a new profile by the count, raised until free', () => {
		expect(defaultProfileName([])).toBe('Profile 1');
		expect(defaultProfileName([profile('a', 'profile 2')])).toBe('Profile 3');
	});

	it('makes ids of the time and five random characters', () => {
		expect(newProfileId(36 ** 3, () => 0.5)).toBe('ml1000_iiiii');
		expect(newProfileId()).toMatch(/^ml[0-9a-z]+_[0-9a-z]{5}$/);
	});

	it('reads a stored list: drops bad entries, keeps the first of an id, ten at most', () => {
		const good = (n: number) => ({
			id: `p${n}`,
			name: `P${n}`,
			slots: { bag: item('BAG', 4), mount: null, shoes: null, food: null }
		});
		expect(readLoadProfiles(Array.from({ length: 12 }, (_, n) => good(n))).map((p) => p.id)).toEqual([
			'p0',
			'p1',
			'p2',
			'p3',
			'p4',
			'p5',
			'p6',
			'p7',
			'p8',
			'p9'
		]);
		const list = readLoadProfiles([
			good(1),
			{ ...good(1), name: 'second of the id' },
			{ ...good(2), name: '   ' },
			{ ...good(3), id: 'bad id!' },
			{ ...good(4), slots: { ...good(4).slots, bag: { baseId: 'bag', tier: 4, enchant: 0, quality: 1 } } },
			{ ...good(5), slots: { ...good(5).slots, food: { baseId: 'MEAL_PIE', tier: 9, enchant: 0, quality: 1 } } },
			{ ...good(6), slots: { bag: null, mount: null, shoes: null } },
			'text',
			{ ...good(7), name: '  Trimmed  ' }
		]);
		expect(list.map((p) => [p.id, p.name])).toEqual([
			['p1', 'P1'],
			['p7', 'Trimmed']
		]);
		expect(() => readLoadProfiles({ p1: good(1) })).toThrow();
	});

	it('resolves the profile choice of other pages', () => {
		const list = [profile('a', 'A'), profile('b', 'B')];
		expect(profileOfChoice(list, 'profile')?.id).toBe('a');
		expect(profileOfChoice(list, 'profile:b')?.id).toBe('b');
		expect(profileOfChoice(list, 'profile:zz')).toBeNull();
		expect(profileOfChoice(list, 'auto')).toBeNull();
		expect(profileOfChoice([], 'profile')).toBeNull();
	});
});

describe('names of what the slots offer', () => {
	it('names every bag, mount, pair of shoes and pie at every tier in every locale of the game data', async () => {
		await Promise.all(LOCALE_IDS.map((locale) => loadItemLocale(locale)));
		const missing: string[] = [];
		for (const slot of ['bag', 'mount', 'shoes', 'food'] as const)
			for (const { baseId, tiers } of slotFamilies(slot))
				for (const tier of tiers)
					for (const locale of LOCALE_IDS)
						if (!rawItemName(`T${tier}_${baseId}`, locale)) missing.push(`T${tier}_${baseId} in ${locale}`);
		expect(missing).toEqual([]);
	});
});
