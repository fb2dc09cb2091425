/**
 * Request paths built from outside text (ids from the game's traffic, names typed by the user): every
 * segment is percent-encoded on its own, so a "/", "?", "#" or ".." inside an id cannot change which
 * resource a request reaches.
 */
export type PathSegment = string | number;

/** "/a/b%2Fc": each segment encoded, joined with "/". */
export function requestPath(...segments: PathSegment[]): string {
	return segments.map((s) => `/${encodeSegment(s)}`).join('');
}

/**
 * One path segment. "." and ".." are refused: address parsers treat them as steps up or in place even
 * when percent-encoded ("%2E%2E"), so no encoding can keep them inside their segment.
 */
export function encodeSegment(segment: PathSegment): string {
	const text = String(segment);
	if (text === '.' || text === '..') throw new Error(`Not a path segment: "${text}"`);
	return encodeURIComponent(text);
}
