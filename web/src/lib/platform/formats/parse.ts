/** Reading the numbers users type, in any locale's habits. */

/** Arabic-Indic and Extended Arabic-Indic digits become ASCII digits. */
export function asciiDigits(text: string): string {
	return text.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (d) => {
		const code = d.charCodeAt(0);
		return String(code >= 0x06f0 ? code - 0x06f0 : code - 0x0660);
	});
}

/** Every character but digits is dropped; nothing left gives no number. */
export function parseInteger(text: string): number | null {
	const digits = asciiDigits(String(text ?? '')).replace(/\D/g, '');
	return digits ? Number.parseInt(digits, 10) : null;
}

/**
 * Keeps digits, "." and ","; the last of "." and "," is the decimal separator unless it occurs more than
 * once, in which case every separator groups digits.
 */
export function parseDecimal(text: string): number | null {
	const kept = asciiDigits(String(text ?? '')).replace(/[^\d.,]/g, '');
	if (!/\d/.test(kept)) return null;
	const last = Math.max(kept.lastIndexOf('.'), kept.lastIndexOf(','));
	if (last < 0) return Number(kept);
	const separator = kept[last];
	if (kept.split(separator).length - 1 > 1) return Number(kept.replace(/[.,]/g, ''));
	const whole = kept.slice(0, last).replace(/[.,]/g, '') || '0';
	const fraction = kept.slice(last + 1).replace(/[.,]/g, '');
	return Number(fraction ? `${whole}.${fraction}` : whole);
}

/** The value, 0 when not a number, clamped into 0 and the maximum. */
export function clampValue(value: unknown, max = Infinity): number {
	const v = typeof value === 'number' && !Number.isNaN(value) ? value : 0;
	return Math.min(max, Math.max(0, v));
}

/** The floor of the value, or the minimum when smaller or not a number. */
export function wholeAtLeast(value: unknown, min = 1): number {
	if (typeof value !== 'number' || Number.isNaN(value)) return min;
	return Math.max(min, Math.floor(value));
}
