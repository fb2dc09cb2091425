import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { journalCatalogue } from './catalogue';
import {
	categoryFigures,
	entryCount,
	entryRows,
	entryStatus,
	fallbackName,
	filterEntries,
	journalSummary,
	readCapturedJournal,
	type JournalCategory,
	type JournalEntry,
	type StoredJournal
} from './journal';
import { JournalCapture, LATE_READ_MS, type JournalCapturePorts } from './journal-capture.svelte';

const journal = (over: Partial<StoredJournal> = {}): StoredJournal => ({
	seenAt: 1,
	changedAt: 1,
	player: 'Aria',
	completed: [],
	progress: {},
	steps: [],
	claimed: [],
	...over
});
const entry = (id: string, over: Partial<JournalEntry> = {}): JournalEntry => ({
	id,
	max: 10,
	reward: 'T4_X',
	rewardKind: 'silver',
	amount: 1,
	difficulty: 1,
	...over
});

describe('captured journal', () => {
	const answer = {
		seenAt: 5,
		updatedAt: 7,
		player: 'Aria',
		completed: ['JOURNAL_A'],
		progress: [['JOURNAL_B', 3]],
		steps: [],
		claimed: ['X.1']
	};

	it('keeps a valid answer with its progress as a map', () => {
		expect(readCapturedJournal(answer)).toEqual({
			seenAt: 5,
			changedAt: 7,
			player: 'Aria',
			completed: ['JOURNAL_A'],
			progress: { JOURNAL_B: 3 },
			steps: [],
			claimed: ['X.1']
		});
	});

	it.each([
		['a blank player', { player: '  ' }],
		['a negative time', { seenAt: -1 }],
		['an id with a slash', { completed: ['A/B'] }],
		['an id too long', { claimed: ['A'.repeat(161)] }],
		['a fractional count', { progress: [['JOURNAL_B', 1.5]] }],
		['a progress pair of three', { progress: [['JOURNAL_B', 1, 2]] }],
		['too many items', { steps: Array.from({ length: 5001 }, (_, i) => `S${i}`) }]
	])('ignores an answer with %s', (_name, change) => {
		expect(readCapturedJournal({ ...answer, ...change })).toBeNull();
	});
});

describe('entry states and category figures', () => {
	it.each([
		['a completed claimable entry not claimed', journal({ completed: ['JOURNAL_A'] }), 'JOURNAL_A', 'claim', 10],
		[
			'a completed claimable entry claimed',
			journal({ completed: ['JOURNAL_A'], claimed: ['JOURNAL_A'] }),
			'JOURNAL_A',
			'done',
			10
		],
		['a completed entry of another prefix', journal({ completed: ['PVE_A'] }), 'PVE_A', 'done', 10],
		['an entry under way past its goal', journal({ progress: { PVE_A: 14 } }), 'PVE_A', 'progress', 10],
		['an untouched entry', journal(), 'PVE_A', 'todo', 0]
	])('%s', (_name, j, id, status, count) => {
		expect(entryStatus(j, entry(id))).toBe(status);
		expect(entryCount(j, entry(id)).count).toBe(count);
	});

	const category = (entries: number, fraction: number): JournalCategory => ({
		id: 'PVE',
		name: 'JOURNAL_CATEGORY_PVE',
		tiers: [
			{ id: 'T1', item: 'T4_R', fraction },
			{ id: 'T2', item: 'T5_R', fraction: 1 }
		],
		subcategories: [{ id: 'S', name: 'S', entries: Array.from({ length: entries }, (_, i) => entry(`E${i}`)) }]
	});
	const completing = (n: number) => journal({ completed: Array.from({ length: n }, (_, i) => `E${i}`) });

	it('reaches a 0.2 tier of 50 entries at 10 completed, and says 1 more at 9', () => {
		expect(categoryFigures(completing(9), category(50, 0.2))).toMatchObject({
			done: 9,
			total: 50,
			next: { tier: { id: 'T1' }, left: 1 },
			toClaim: 0
		});
		const ten = categoryFigures(completing(10), category(50, 0.2));
		expect(ten.tiers.map((t) => [t.reached, t.claimed])).toEqual([
			[true, false],
			[false, false]
		]);
		expect(ten).toMatchObject({ next: { tier: { id: 'T2' }, left: 40 }, toClaim: 1, share: 0.2 });
		expect(categoryFigures(journal({ ...completing(50), claimed: ['T1'] }), category(50, 0.2))).toMatchObject({
			next: null,
			toClaim: 1
		});
	});

	it('never reaches a tier of an empty category', () => {
		expect(categoryFigures(journal(), category(0, 0)).tiers[0].reached).toBe(false);
	});

	it('sums the journal: finished share, entries under way, entries and tiers to claim', () => {
		const catalogue = journalCatalogue();
		const all = catalogue.flatMap((c) => c.subcategories.flatMap((s) => s.entries));
		const j = journal({
			completed: ['JOURNAL_TUTORIAL_MOVE', 'JOURNAL_TUTORIAL_EQUIP'],
			progress: { JOURNAL_PVE_KILL_MOBS_100: 4 },
			seenAt: 99
		});
		// Two of the three tutorial entries reach its 0.2 and 0.5 tiers, both unclaimed.
		expect(journalSummary(j, catalogue)).toEqual({
			completedShare: (2 / all.length) * 100,
			underWay: 1,
			toClaim: 2 + 2,
			seenAt: 99
		});
	});
});

describe('entry filters', () => {
	const catalogue = journalCatalogue();
	const names: Record<string, string> = {
		JOURNAL_GATHERING_ORE_100: 'Érz gesammelt',
		JOURNAL_GATHERING_WOOD_100: 'Holz'
	};
	const rows = entryRows(
		journal({
			progress: { JOURNAL_GATHERING_ORE_100: 50, JOURNAL_GATHERING_WOOD_100: 50, JOURNAL_GATHERING_FIBER_100: 90 },
			completed: ['GATHERING_HIDE_100']
		}),
		catalogue,
		(key) => names[key] ?? fallbackName(key)
	);

	it('sorts entries under way by share, then by difficulty', () => {
		const shown = filterEntries(rows, {
			status: 'progress',
			category: null,
			subcategory: null,
			rewardKind: null,
			search: ''
		});
		expect(shown.map((r) => r.entry.id)).toEqual([
			'JOURNAL_GATHERING_FIBER_100',
			'JOURNAL_GATHERING_ORE_100',
			'JOURNAL_GATHERING_WOOD_100'
		]);
	});

	it.each([
		['accents and case ignored', 'erz', ['JOURNAL_GATHERING_ORE_100']],
		['every word must occur', 'gathering 100 hide', ['GATHERING_HIDE_100']],
		['a word of the id', 'FISH', ['JOURNAL_GATHERING_FISH_50']],
		['nothing', 'zzz', []]
	])('searches with %s', (_name, search, ids) => {
		const shown = filterEntries(rows, {
			status: 'all',
			category: 'GATHERING',
			subcategory: null,
			rewardKind: null,
			search
		});
		expect(shown.map((r) => r.entry.id)).toEqual(ids);
	});

	it('filters by reward kind and activity', () => {
		expect(
			filterEntries(rows, {
				status: 'all',
				category: null,
				subcategory: 'GATHERING_NODES',
				rewardKind: 'tome',
				search: ''
			}).map((r) => r.entry.id)
		).toEqual(['GATHERING_HIDE_100']);
	});

	it('reads names that the table lacks from their ids', () => {
		expect(
			['JOURNAL_CATEGORY_LEAD_UP_SEASON', 'JOURNAL_EVENT_LEAD_UP_WEEK_1', 'JOURNAL_PVE_MOBS', 'LORE_READ_BOOKS_5'].map(
				fallbackName
			)
		).toEqual(['lead up season', 'lead up week 1', 'pve mobs', 'lore read books 5']);
	});
});

describe('journal capture', () => {
	let active: string | null;
	let answers: unknown[];
	let reads: number;
	let stored: Map<string | null, StoredJournal>;

	beforeEach(() => {
		vi.useFakeTimers();
		active = 'Aria';
		reads = 0;
		answers = [];
		stored = new Map();
	});
	afterEach(() => vi.useRealTimers());

	const captured = (player: string, seenAt = 1) => ({
		seenAt,
		updatedAt: seenAt,
		player,
		completed: [],
		progress: [],
		steps: [],
		claimed: []
	});
	const make = () => {
		const ports: JournalCapturePorts = {
			desktop: true,
			captureJournal: async () => {
				reads += 1;
				await Promise.resolve();
				return answers.shift() ?? null;
			},
			activeCharacter: () => active,
			loadJournal: async (c) => stored.get(c) ?? null,
			saveJournal: async (c, j) => void stored.set(c, j),
			setTimer: (run, ms) => setTimeout(run, ms),
			clearTimer: (t) => clearTimeout(t as ReturnType<typeof setTimeout>)
		};
		return new JournalCapture(ports);
	};

	it('keeps a journal of another character aside until that character is active', async () => {
		const capture = make();
		answers = [captured('bram')];
		expect(await capture.read()).toBe(true);
		expect(capture.otherPlayer).toBe('bram');
		expect(stored.size).toBe(0);
		active = 'Bram';
		await capture.activeCharacterChanged();
		expect(stored.get('Bram')?.player).toBe('bram');
		expect(capture.journal?.player).toBe('bram');
		expect(capture.otherPlayer).toBeNull();
	});

	it('runs a read asked for during another once after it', async () => {
		const capture = make();
		answers = [captured('Aria', 1), captured('Aria', 2)];
		const first = capture.read();
		void capture.read();
		void capture.read();
		await first;
		expect(reads).toBe(2);
		expect(capture.journal?.seenAt).toBe(2);
	});

	it('fails a read of a damaged answer and keeps the journal', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const capture = make();
		answers = [captured('Aria', 3), { ...captured('Aria', 4), player: '' }];
		await capture.read();
		expect(await capture.read()).toBe(false);
		expect(capture.journal?.seenAt).toBe(3);
	});

	it('reads at once for a new sighting and ten minutes later for progress alone', async () => {
		const capture = make();
		capture.connect({ seenAt: 1, updatedAt: 1, player: 'Aria', completed: 0 });
		await vi.advanceTimersByTimeAsync(0);
		expect(reads).toBe(1);
		capture.connect({ seenAt: 1, updatedAt: 2, player: 'Aria', completed: 0 });
		capture.connect({ seenAt: 1, updatedAt: 3, player: 'Aria', completed: 0 });
		capture.connect({ seenAt: 1, updatedAt: 3, player: 'Aria', completed: 0 });
		await vi.advanceTimersByTimeAsync(LATE_READ_MS - 1);
		expect(reads).toBe(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(reads).toBe(2);
		capture.connect({ seenAt: 1, updatedAt: 4, player: 'Aria', completed: 1 });
		await vi.advanceTimersByTimeAsync(0);
		expect(reads).toBe(3);
	});
});
