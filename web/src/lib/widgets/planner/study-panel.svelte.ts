/**
 * The study panel of a planner page: whether it is open, which specialization nodes the user studies the
 * crafted items of, and whether studying uses focus. Kept for the page's lifetime, one per tool.
 */
import {
	markStudied,
	studyCosts,
	studyLevels,
	studiedFigures,
	type ProfitMetrics,
	type StudyLevel,
	type StudyLine
} from '$lib/domain/production';

export type StudyTool = 'crafting' | 'refining' | 'farming';

export class StudyPanel {
	open = $state(true);
	studied = $state.raw<ReadonlySet<string>>(new Set());
	studyFocus = $state(false);

	setStudied(nodeId: string, on: boolean): void {
		const next = new Set(this.studied);
		if (on) next.add(nodeId);
		else next.delete(nodeId);
		this.studied = next;
	}
}

export const studyPanels: Record<StudyTool, StudyPanel> = {
	crafting: new StudyPanel(),
	refining: new StudyPanel(),
	farming: new StudyPanel()
};

export interface StudyView {
	lines: StudyLine[];
	levels: StudyLevel[];
	costs: { fee: number; focus: number; sale: number; count: number };
	/** Keys of the lines whose items are studied rather than sold. */
	studiedKeys: ReadonlySet<string>;
}

/** The panel's figures for the page's lines: the levels their fame reaches and what studying costs. */
export function studyView(
	lines: readonly StudyLine[],
	panel: Pick<StudyPanel, 'studied' | 'studyFocus'>,
	options: { levelOf: (nodeId: string) => number; premium: boolean }
): StudyView {
	const marked = markStudied(lines, panel.studied);
	return {
		lines: marked,
		levels: studyLevels(marked, { levelOf: options.levelOf, premium: options.premium, studyFocus: panel.studyFocus }),
		costs: studyCosts(marked, { focus: panel.studyFocus }),
		studiedKeys: new Set(marked.filter((l) => l.studied).map((l) => l.key))
	};
}

/** A row's figures as the result shows them: studied ones when its items are studied, with its plot tax as the fee. */
export function resultFigures(metrics: ProfitMetrics, studied: boolean): ProfitMetrics {
	return studied
		? studiedFigures(metrics, { fee: metrics.plotTax, focus: metrics.focus, weight: metrics.weight })
		: metrics;
}
