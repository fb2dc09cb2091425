import { describe, expect, it } from 'vitest';
import { csvCell, csvText } from './csv';

describe('CSV cells and text', () => {
	it.each([
		['a plain name', 'Aria', 'Aria'],
		['a formula gets an apostrophe', '=SUM(A1)', "'=SUM(A1)"],
		['a leading plus, minus or at sign too', '+1', "'+1"],
		['a full-width equals sign too', '＝1+1', "'＝1+1"],
		['a leading blank too', ' Bram', "' Bram"],
		['a comma is quoted', 'Wolves, Ravens', '"Wolves, Ravens"'],
		['inner quotes are doubled', 'The "Big" bag', '"The ""Big"" bag"'],
		['a line break is quoted', 'two\nlines', '"two\nlines"'],
		['a formula with a comma: apostrophe, then quotes', '=1,2', '"\'=1,2"'],
		['numbers are plain', 1234.5, '1234.5'],
		['a negative number is a number, not a formula', -3, '-3'],
		['a non-finite number is empty', Number.NaN, ''],
		['nothing is empty', null, '']
	])('%s', (_name, value, expected) => {
		expect(csvCell(value)).toBe(expected);
	});

	it('separates rows with CR LF and starts a file with a byte-order mark, not a copy', () => {
		expect(
			csvText(
				['Player', 'Silver'],
				[
					['Aria', 400],
					['Bram', null]
				]
			)
		).toBe('Player,Silver\r\nAria,400\r\nBram,');
		expect(csvText(['A'], [], { file: true })).toBe('\uFEFFA');
	});
});
