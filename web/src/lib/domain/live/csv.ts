/**
 * Tables written as CSV for a spreadsheet: numbers plainly, texts made safe. A text that a spreadsheet
 * would read as a formula gets an apostrophe in front; one with a separator, a quote or a line break is
 * quoted. Rows end with CR LF; a file begins with a byte-order mark so that accents survive the opening.
 */
export type CsvCell = string | number | null | undefined;

// Blank, "=", "+", "-", "@" and their full-width forms open a formula in some spreadsheets.
const FORMULA_START = /^[\s=+\-@\uFF1D\uFF0B\uFF0D\uFF20]/u;

export function csvCell(value: CsvCell): string {
	if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
	if (value === null || value === undefined) return '';
	const text = FORMULA_START.test(value) ? `'${value}` : value;
	return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The header row and the rows; `file` adds the byte-order mark a downloaded file carries. */
export function csvText(
	header: readonly string[],
	rows: readonly (readonly CsvCell[])[],
	{ file = false } = {}
): string {
	const text = [header, ...rows].map((row) => row.map(csvCell).join(',')).join('\r\n');
	return file ? `\uFEFF${text}` : text;
}
