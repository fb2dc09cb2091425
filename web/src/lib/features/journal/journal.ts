/**
 * The Tolvane Journal: the captured progress of one character read against the journal's catalogue, as
 * entry states, category and activity figures, reward tiers and the page's filters.
 */
import * as v from 'valibot';
import { foldText } from '$lib/platform/formats/text';
import { plainObject, readOrNull } from '$lib/platform/schemas';

export const REWARD_KINDS = ['tome', 'learning', 'silver', 'focus', 'emote', 'token', 'other'] as const;
export type RewardKind = (typeof REWARD_KINDS)[number];

export interface JournalEntry {
	id: string;
	max: number;
	reward: string;
	rewardKind: RewardKind;
	amount: number;
	difficulty: number;
}
export interface JournalSubcategory {
	id: string;
	name: string;
	entries: JournalEntry[];
}
export interface JournalTier {
	id: string;
	item: string;
	fraction: number;
}
export interface JournalCategory {
	id: string;
	name: string;
	tiers: JournalTier[];
	subcategories: JournalSubcategory[];
}

const ID = /^[A-Za-z0-9_.]{1,160}$/;
const MAX_ITEMS = 5000;
const count = v.pipe(v.number(), v.integer(), v.minValue(0));
const entryId = v.pipe(v.string(), v.regex(ID));
const idList = v.pipe(v.array(entryId), v.maxLength(MAX_ITEMS));

/**
 * The capture's answer as a journal: the answer is taken whole or not at all, so a damaged read never
 * overwrites a good journal.
 */
const capturedJournalSchema = v.pipe(
	plainObject,
	v.object({
		seenAt: count,
		updatedAt: count,
		player: v.pipe(
			v.string(),
			v.check((player) => player.trim() !== '')
		),
		completed: idList,
		steps: idList,
		claimed: idList,
		progress: v.pipe(v.array(v.strictTuple([entryId, count])), v.maxLength(MAX_ITEMS))
	}),
	v.transform(({ seenAt, updatedAt, player, completed, steps, claimed, progress: pairs }) => {
		const progress: Record<string, number> = {};
		for (const [id, n] of pairs) progress[id] = n;
		return { seenAt, changedAt: updatedAt, player, completed, progress, steps, claimed };
	})
);
/** A journal as kept for a character. */
export type StoredJournal = v.InferOutput<typeof capturedJournalSchema>;

/** The capture's answer as a journal, or null when any part of it breaks the rules. */
export const readCapturedJournal = (raw: unknown): StoredJournal | null => readOrNull(capturedJournalSchema, raw);

export type EntryStatus = 'done' | 'claim' | 'progress' | 'todo';
export const STATUS_FILTERS = ['progress', 'claim', 'done', 'todo', 'all'] as const;
export type StatusFilter = (typeof STATUS_FILTERS)[number];

interface Lookup {
	completed: Set<string>;
	claimed: Set<string>;
	progress: Record<string, number>;
}
const lookupCache = new WeakMap<StoredJournal, Lookup>();
function lookup(journal: StoredJournal): Lookup {
	let found = lookupCache.get(journal);
	if (!found) {
		found = { completed: new Set(journal.completed), claimed: new Set(journal.claimed), progress: journal.progress };
		lookupCache.set(journal, found);
	}
	return found;
}

/** Only the entries whose id begins with "JOURNAL_" carry a reward to claim by hand. */
const claimable = (id: string) => id.startsWith('JOURNAL_');

export function entryStatus(journal: StoredJournal, entry: JournalEntry): EntryStatus {
	const l = lookup(journal);
	if (l.completed.has(entry.id)) return claimable(entry.id) && !l.claimed.has(entry.id) ? 'claim' : 'done';
	return (l.progress[entry.id] ?? 0) > 0 ? 'progress' : 'todo';
}

export function entryCount(journal: StoredJournal, entry: JournalEntry): { count: number; share: number } {
	const status = entryStatus(journal, entry);
	const count =
		status === 'done' || status === 'claim' ? entry.max : Math.min(lookup(journal).progress[entry.id] ?? 0, entry.max);
	return { count, share: entry.max > 0 ? count / entry.max : 0 };
}

export interface TierState {
	id: string;
	item: string;
	fraction: number;
	needed: number;
	reached: boolean;
	claimed: boolean;
}
export interface CategoryFigures {
	done: number;
	total: number;
	share: number;
	tiers: TierState[];
	/** The first tier not reached, with the entries still to complete for it. */
	next: { tier: TierState; left: number } | null;
	toClaim: number;
	subcategories: { id: string; name: string; done: number; total: number; share: number }[];
}

const entriesOf = (category: JournalCategory) => category.subcategories.flatMap((s) => s.entries);
const completedIn = (journal: StoredJournal, entries: readonly JournalEntry[]) =>
	entries.filter((e) => lookup(journal).completed.has(e.id)).length;

export function categoryFigures(journal: StoredJournal, category: JournalCategory): CategoryFigures {
	const entries = entriesOf(category);
	const total = entries.length;
	const done = completedIn(journal, entries);
	const claimed = lookup(journal).claimed;
	const tiers = category.tiers.map((tier) => {
		const needed = Math.ceil(tier.fraction * total);
		return { ...tier, needed, reached: total > 0 && done >= needed, claimed: claimed.has(tier.id) };
	});
	const first = tiers.find((t) => !t.reached);
	return {
		done,
		total,
		share: total > 0 ? done / total : 0,
		tiers,
		next: first ? { tier: first, left: first.needed - done } : null,
		toClaim: tiers.filter((t) => t.reached && !t.claimed).length,
		subcategories: category.subcategories.map((s) => {
			const subDone = completedIn(journal, s.entries);
			return {
				id: s.id,
				name: s.name,
				done: subDone,
				total: s.entries.length,
				share: s.entries.length ? subDone / s.entries.length : 0
			};
		})
	};
}

export interface JournalSummary {
	completedShare: number;
	underWay: number;
	toClaim: number;
	seenAt: number;
}

export function journalSummary(journal: StoredJournal, catalogue: readonly JournalCategory[]): JournalSummary {
	let all = 0;
	let finished = 0;
	let underWay = 0;
	let toClaim = 0;
	for (const category of catalogue) {
		for (const entry of entriesOf(category)) {
			all += 1;
			const status = entryStatus(journal, entry);
			if (status === 'done' || status === 'claim') finished += 1;
			if (status === 'progress') underWay += 1;
			if (status === 'claim') toClaim += 1;
		}
		toClaim += categoryFigures(journal, category).toClaim;
	}
	return { completedShare: all ? (finished / all) * 100 : 0, underWay, toClaim, seenAt: journal.seenAt };
}

export interface EntryFilter {
	status: StatusFilter;
	category: string | null;
	subcategory: string | null;
	rewardKind: RewardKind | null;
	search: string;
}

export interface EntryRow {
	entry: JournalEntry;
	category: JournalCategory;
	subcategory: JournalSubcategory;
	name: string;
	status: EntryStatus;
	count: number;
	share: number;
}

/** Every entry with its state, in catalogue order. */
export function entryRows(
	journal: StoredJournal,
	catalogue: readonly JournalCategory[],
	nameOf: (key: string) => string
): EntryRow[] {
	const rows: EntryRow[] = [];
	for (const category of catalogue)
		for (const subcategory of category.subcategories)
			for (const entry of subcategory.entries)
				rows.push({
					entry,
					category,
					subcategory,
					name: nameOf(entry.id),
					status: entryStatus(journal, entry),
					...entryCount(journal, entry)
				});
	return rows;
}

/**
 * The rows the filter keeps. Every word of the search must occur in the entry's name or id; with the
 * status "progress" the closest to done come first, easier entries before harder ones.
 */
export function filterEntries(rows: readonly EntryRow[], filter: EntryFilter): EntryRow[] {
	const words = foldText(filter.search).split(/\s+/).filter(Boolean);
	const kept = rows.filter((row) => {
		if (filter.status !== 'all' && row.status !== filter.status) return false;
		if (filter.category && row.category.id !== filter.category) return false;
		if (filter.subcategory && row.subcategory.id !== filter.subcategory) return false;
		if (filter.rewardKind && row.entry.rewardKind !== filter.rewardKind) return false;
		if (!words.length) return true;
		const haystack = `${foldText(row.name)} ${foldText(row.entry.id)}`;
		return words.every((w) => haystack.includes(w));
	});
	if (filter.status === 'progress') kept.sort((a, b) => b.share - a.share || a.entry.difficulty - b.entry.difficulty);
	return kept;
}

/** Rows per reward kind, for the filter's counts. */
export function rewardKindCounts(rows: readonly EntryRow[]): Record<RewardKind, number> {
	const counts = Object.fromEntries(REWARD_KINDS.map((k) => [k, 0])) as Record<RewardKind, number>;
	for (const row of rows) counts[row.entry.rewardKind] += 1;
	return counts;
}

/** A name for a key the name table lacks: the id without its journal prefix, in readable lower case. */
export function fallbackName(key: string): string {
	const bare = key.replace(/^JOURNAL_(CATEGORY_|EVENT_)?/, '');
	return bare.replace(/[_.]+/g, ' ').trim().toLowerCase() || key;
}
