/** The refining rows as the study panel sees them: each used row's own refines, their station tax, focus and net sale. */
import { specOfItem } from '$lib/domain/game-data/craft-specs';
import { qtyOf, type StudyLine } from '$lib/domain/production';
import { stationTax } from './chain';
import { refineFameOf, type RowFigures } from './plan';

export function refiningStudyLines(figures: readonly RowFigures[], stationFee: number): StudyLine[] {
	return figures
		.filter((f) => f.row.craft)
		.map((f) => {
			const crafts = Math.ceil(qtyOf(f.row.qty));
			return {
				key: f.row.id,
				itemId: f.row.id,
				fame: refineFameOf(f.row.id) * crafts,
				fee: stationTax(f.row.id, stationFee) * crafts,
				focus: f.row.useFocus ? f.focus : 0,
				sale: f.metrics.netRevenue,
				studyable: specOfItem(f.row.id) !== null
			};
		});
}
