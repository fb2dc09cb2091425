import { describe, expect, it, vi } from 'vitest';
import { cardStats, chestCard, cleanText, iconIdOf, imageFileName, lootCard, meterSection } from './card';
import { deliverImage } from './deliver';

const player = (name: string, silver: number, values: number[] = []) => ({
	name,
	silver,
	items: values.map((value, i) => ({ itemId: `T4_ITEM_${i}`, name: `Item ${i}`, quantity: 1, value }))
});

describe('share cards', () => {
	it('cleans titles and names: control characters to blanks, trimmed, cut, "?" when empty', () => {
		expect(cleanText('  Run\u0000in\tthe\nMists  ')).toBe('Run in the Mists');
		expect(cleanText('x'.repeat(60))).toHaveLength(40);
		expect(cleanText('\u0007 ')).toBe('?');
		expect(cleanText('<img src=x onerror=alert(1)>')).toBe('<img src=x onerror=alert(1)>');
	});

	it('renames every other player in order when names are hidden', () => {
		const card = lootCard({
			title: 'Loot',
			subtitle: '',
			stats: [],
			players: [player('Ann', 300), player('Me', 200), player('Bob', 100)],
			me: 'me',
			hideOtherNames: true,
			otherName: (n) => `Player ${n}`
		});
		expect(card.players.map((p) => [p.name, p.isMe])).toEqual([
			['Player 1', false],
			['Me', true],
			['Player 2', false]
		]);
	});

	it('keeps twelve players by total and nine items by value, counting the rest', () => {
		const players = Array.from({ length: 14 }, (_, i) =>
			player(`P${i}`, i * 10, i === 13 ? [5, 50, 1, 2, 3, 4, 6, 7, 8, 9, 10] : [])
		);
		const card = lootCard({
			title: '',
			subtitle: '',
			stats: [],
			players,
			me: '',
			hideOtherNames: false,
			otherName: String
		});
		expect(card.title).toBe('?');
		expect(card.players).toHaveLength(12);
		expect(card.morePlayers).toBe(2);
		expect(card.players[0]).toMatchObject({ name: 'P13', total: 130 + 105, moreItems: 2 });
		expect(card.players[0].items.map((i) => i.value)).toEqual([50, 10, 9, 8, 7, 6, 5, 4, 3]);
	});

	it('accepts icon ids of item ids with an optional enchantment only', () => {
		expect(['T4_BAG', 'T4_BAG@3', 'T4_BAG@5', '../x', 'T4 BAG', ''].map(iconIdOf)).toEqual([
			'T4_BAG',
			'T4_BAG@3',
			null,
			null,
			null,
			null
		]);
	});

	it('gives meter rows their share of the section and their bar against the largest', () => {
		const section = meterSection(
			'Allies',
			[
				{ name: 'A', weapon: 'T6_SWORD', damage: 300, healing: 0, dps: 10 },
				{ name: 'B', weapon: null, damage: 100, healing: 0, dps: 3 }
			],
			{ me: 'b' }
		);
		expect(section.rows.map((r) => [r.name, r.isMe, r.share, r.bar])).toEqual([
			['A', false, 0.75, 1],
			['B', true, 0.25, 1 / 3]
		]);
		expect(
			meterSection('Empty', [{ name: 'C', weapon: null, damage: 0, healing: 5, dps: 0 }], { me: '' }).rows[0]
		).toMatchObject({ share: 0, bar: 0 });
		// The rows of a cut list: shares over the section's whole damage, and its whole size.
		const cut = meterSection('Allies', [{ name: 'A', weapon: null, damage: 300, healing: 0, dps: 10 }], {
			me: '',
			totals: { damage: 1200, count: 40 }
		});
		expect([cut.rows[0].share, cut.count, cut.more]).toEqual([0.25, 40, 30]);
	});

	it('puts a chest comparison per player, the most missing first, then the most extra, with the share that reached the chest', () => {
		const line = (name: string, looted: number, deposited: number) => ({
			itemId: `T4_${name}`,
			name,
			looted,
			deposited,
			diff: deposited - looted
		});
		const input = {
			title: 'Chest',
			subtitle: '',
			stats: [],
			players: [
				{
					player: 'Ann',
					missing: 5,
					lines: [line('OK', 2, 2), line('EXTRA', 0, 4), line('SOME', 4, 3), line('MOST', 8, 4), line('MORE', 1, 2)]
				},
				{ player: 'Me', missing: 0, lines: [line('BAG', 1, 1)] }
			],
			me: 'me',
			hideOtherNames: true,
			otherName: (n: number) => `Player ${n}`,
			columns: { looted: 'Looted', deposited: 'Deposited', diff: 'Difference' }
		};
		const card = chestCard(input);
		expect(card.sections.map((s) => [s.label, s.tone, s.count])).toEqual([
			['Player 1', 'enemy', 5],
			['Me', 'neutral', 1]
		]);
		expect(card.sections[0].rows.map((r) => [r.name, r.damage, r.dps, r.healing, r.share])).toEqual([
			['MOST', 8, 4, -4, 0.5],
			['SOME', 4, 3, -1, 0.75],
			['EXTRA', 0, 4, 4, 1],
			['MORE', 1, 2, 1, 1],
			['OK', 2, 2, 0, 1]
		]);
		expect(card.sections[1].rows[0]).toMatchObject({ isMe: true, iconId: 'T4_BAG' });
		expect(card.columns).toMatchObject({ damage: 'Looted', dps: 'Deposited', healing: 'Difference', signed: true });
		expect(card.morePlayers).toBe(0);
		// A guild's chest log: twelve players drawn, the rest counted.
		const many = chestCard({
			...input,
			players: Array.from({ length: 15 }, (_, i) => ({ player: `P${i}`, missing: 0, lines: [line('BAG', 1, 1)] }))
		});
		expect([many.sections.length, many.sections[11].label, many.morePlayers]).toEqual([12, 'Player 12', 3]);
	});

	it('names the file by kind, choice and local time', () => {
		expect(imageFileName('history-loot', 'dps', new Date(2026, 0, 5, 9, 7))).toBe(
			'tq-manager-history-loot-dps-2026-01-05-0907.png'
		);
		expect(imageFileName('whole', null, new Date(2026, 11, 31, 23, 59))).toBe('tq-manager-whole-2026-12-31-2359.png');
	});
});

describe('delivering a share picture', () => {
	const png = new Blob(['png']);
	it('copies when the clipboard takes images, else saves; a cancelled dialog is not a failure', async () => {
		const analytics = vi.fn();
		expect(
			await deliverImage(async () => png, 'a.png', 'loot', {
				copy: async () => true,
				save: async () => true,
				recordAnalytics: analytics
			})
		).toBe('copied');
		expect(
			await deliverImage(async () => png, 'a.png', 'loot', {
				copy: async () => false,
				save: async () => true,
				recordAnalytics: analytics
			})
		).toBe('saved');
		const save = vi.fn(async () => false);
		expect(
			await deliverImage(async () => png, 'a.png', 'meter', {
				copy: async () => Promise.reject(new Error('denied')),
				save,
				recordAnalytics: analytics
			})
		).toBe('cancelled');
		expect(save).toHaveBeenCalledWith('a.png', png);
		expect(analytics.mock.calls).toEqual([
			['share_image', { kind: 'loot' }],
			['share_image', { kind: 'loot' }]
		]);
	});

	it('fails when the picture cannot be made or saved', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		expect(
			await deliverImage(async () => Promise.reject(new Error('no canvas')), 'a.png', 'loot', {
				copy: async () => true,
				save: async () => true
			})
		).toBe('failed');
		expect(
			await deliverImage(async () => png, 'a.png', 'loot', {
				copy: async () => false,
				save: async () => Promise.reject(new Error('io'))
			})
		).toBe('failed');
	});
});

describe('a card’s statistics line', () => {
	const words = { label: (f: string) => f, perHour: (v: string) => `${v}/h`, format: (n: number) => String(n) };
	it('signs gains, leaves counts and values unsigned, dashes nothing, and rates per hour', () => {
		const stats = cardStats(
			'pve',
			{ silver: 1200.4, fame: 0, fameCredits: 30, reputation: 60, lootValue: 5000 },
			1800,
			words
		);
		expect(stats.map((s) => [s.label, s.value, s.sub])).toEqual([
			['silver', '+1200', '2400/h'],
			['fame', '—', ''],
			['fameCredits', '+30', '60/h'],
			['token', '—', ''],
			['reputation', '+60', '120/h · reputation']
		]);
		expect(cardStats('pvp', { pvpFame: 10, kills: 3, deaths: 0, lootValue: 7 }, 30, words).map((s) => s.value)).toEqual(
			['+10', '3 / 0', '7']
		);
		expect(cardStats('pvp', { pvpFame: 10 }, 30, words)[0].sub).toBe('');
	});
});
