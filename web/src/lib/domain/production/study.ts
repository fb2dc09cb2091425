/**
 * Studying crafted items (destroying them at a station for specialization fame instead of selling them):
 * the fame each specialization node and its mastery gets, the levels that fame reaches, and what studying
 * costs in fees, focus and sales given up.
 */
import { fameCurveOf, specOfItem } from '$lib/domain/game-data/craft-specs';
import { num } from './numbers';

export const STUDY_FAME_FACTOR = 2.75;
export const STUDY_FOCUS_BONUS = 0.59;
export const PREMIUM_FAME_FACTOR = 1.5;

export interface StudyLine {
	key: string;
	itemId: string;
	/** Crafting fame of the row's crafts. */
	fame: number;
	/** The row's plot tax. */
	fee: number;
	/** The row's focus, when it used focus. */
	focus: number;
	/** The row's net revenue. */
	sale: number;
	studyable: boolean;
	studied?: boolean;
}

export interface StudyLevel {
	nodeId: string;
	mastery: boolean;
	itemIds: string[];
	craftFame: number;
	studyFame: number;
	level: number;
	fame: number;
	levelAfter: number;
}

/** Marks each line studied when it can be studied and its item's node is in the studied set. */
export function markStudied(lines: readonly StudyLine[], studiedNodes: ReadonlySet<string>): StudyLine[] {
	return lines.map((line) => ({
		...line,
		studied: line.studyable && studiedNodes.has(specOfItem(line.itemId)?.node.id ?? '')
	}));
}

/**
 * Climbs a curve from the start of a whole level: while below 100 and the fame covers the level's value,
 * pay it and go up; at 100 the result is 100, else the level plus the share of the next level covered.
 */
export function levelAfter(curve: readonly number[], level: number, fame: number): number {
	let current = Math.min(100, Math.max(0, Math.floor(num(level))));
	let left = Math.max(0, num(fame));
	while (current < 100 && left >= curve[current] && curve[current] > 0) {
		left -= curve[current];
		current++;
	}
	if (current >= 100) return 100;
	return curve[current] > 0 ? current + left / curve[current] : current;
}

/** Fame per specialization node and mastery from the lines, with the level each reaches. */
export function studyLevels(
	lines: readonly StudyLine[],
	options: { levelOf: (id: string) => number; premium: boolean; studyFocus: boolean }
): StudyLevel[] {
	const premium = options.premium ? PREMIUM_FAME_FACTOR : 1;
	const focus = options.studyFocus ? 1 + STUDY_FOCUS_BONUS : 1;
	const nodes = new Map<string, { mastery: boolean; itemIds: Set<string>; craftFame: number; studyFame: number }>();
	for (const line of lines) {
		const found = specOfItem(line.itemId);
		if (!found) continue;
		const craftFame = num(line.fame) * premium;
		const studyFame = line.studied ? num(line.fame) * STUDY_FAME_FACTOR * focus * premium : 0;
		const targets: [string, boolean][] = [[found.node.id, false]];
		if (found.family.mastery) targets.push([found.family.mastery.id, true]);
		for (const [id, mastery] of targets) {
			const entry = nodes.get(id) ?? { mastery, itemIds: new Set<string>(), craftFame: 0, studyFame: 0 };
			entry.itemIds.add(line.itemId);
			entry.craftFame += craftFame;
			entry.studyFame += studyFame;
			nodes.set(id, entry);
		}
	}
	const out: StudyLevel[] = [];
	for (const [nodeId, entry] of nodes) {
		const curve = fameCurveOf(nodeId);
		if (!curve) continue;
		const level = Math.min(100, Math.max(0, Math.floor(num(options.levelOf(nodeId)))));
		const fame = entry.craftFame + entry.studyFame;
		out.push({
			nodeId,
			mastery: entry.mastery,
			itemIds: [...entry.itemIds],
			craftFame: entry.craftFame,
			studyFame: entry.studyFame,
			level,
			fame,
			levelAfter: levelAfter(curve, level, fame)
		});
	}
	return out;
}

/** What studying the studied lines costs: fees (whole silver each), focus when studying with focus, sales given up. */
export function studyCosts(
	lines: readonly StudyLine[],
	options: { focus: boolean }
): { fee: number; focus: number; sale: number; count: number } {
	let fee = 0;
	let focus = 0;
	let sale = 0;
	let count = 0;
	for (const line of lines) {
		if (!line.studied) continue;
		fee += Math.floor(num(line.fee));
		if (options.focus) focus += num(line.focus);
		sale += num(line.sale);
		count++;
	}
	return { fee, focus, sale, count };
}
