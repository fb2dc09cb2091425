/** The crafting rows as the study panel sees them: each marked row's fame, plot tax, focus and net sale. */
import { specOfItem } from '$lib/domain/game-data/craft-specs';
import { num, qtyOf, type StudyLine } from '$lib/domain/production';
import type { RowView } from './plan';

/** Rows marked to craft; only items crafted at a station and covered by a specialization node can be studied. */
export function craftingStudyLines(rows: readonly RowView[]): StudyLine[] {
	return rows
		.filter((r) => r.row.craft && r.sheet)
		.map((r) => ({
			key: r.row.id,
			itemId: r.itemId,
			fame: num(r.sheet?.craftingFame) * qtyOf(r.row.qty),
			fee: r.metrics.plotTax,
			focus: r.row.useFocus ? r.metrics.focus : 0,
			sale: r.metrics.netRevenue,
			studyable: r.sheet?.station === true && specOfItem(r.itemId) !== null
		}));
}
