/** Versions of the program and the notes of a release, read from the release's text. */

export interface Version {
	major: number;
	minor: number;
	patch: number;
	pre: string[];
}

/** "v1.2.3-beta.2+build" → 1.2.3 with the pre-release beta.2; null unless three whole numbers. */
export function parseVersion(text: string): Version | null {
	const trimmed = text.trim().replace(/^v/, '');
	const dash = trimmed.indexOf('-');
	const plus = trimmed.indexOf('+');
	const cut = [dash, plus].filter((i) => i >= 0).reduce((a, b) => Math.min(a, b), trimmed.length);
	const core = /^(\d+)\.(\d+)\.(\d+)$/.exec(trimmed.slice(0, cut));
	if (!core) return null;
	let pre: string[] = [];
	if (dash >= 0 && (plus < 0 || dash < plus)) {
		const end = plus >= 0 ? plus : trimmed.length;
		pre = trimmed
			.slice(dash + 1, end)
			.split('.')
			.filter((part) => part !== '');
	}
	return { major: Number(core[1]), minor: Number(core[2]), patch: Number(core[3]), pre };
}

const numeric = (id: string) => /^\d+$/.test(id);

/** Below 0 when a is older than b, 0 when equal, above 0 when newer. */
export function compareVersions(a: Version, b: Version): number {
	for (const key of ['major', 'minor', 'patch'] as const) if (a[key] !== b[key]) return a[key] - b[key];
	if (!a.pre.length || !b.pre.length) return (a.pre.length ? -1 : 0) - (b.pre.length ? -1 : 0);
	for (let i = 0; i < Math.min(a.pre.length, b.pre.length); i++) {
		const x = a.pre[i];
		const y = b.pre[i];
		if (x === y) continue;
		if (numeric(x) && numeric(y)) return Number(x) - Number(y);
		if (numeric(x)) return -1;
		if (numeric(y)) return 1;
		return x < y ? -1 : 1;
	}
	return a.pre.length - b.pre.length;
}

export interface Note {
	type: 'heading' | 'bullet' | 'text';
	text: string;
}

export const MAX_NOTES = 60;

/** Plain text of a line of release notes: images become their alt text, links their label, marks go. */
export function plainText(line: string): string {
	return line
		.replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
		.replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
		.replace(/<[^>]*>/g, '')
		.replace(/(\*\*|__)(.*?)\1/g, '$2')
		.replace(/(^|[^\w*])[*_]([^*_]+)[*_](?=[^\w*]|$)/g, '$1$2')
		.replace(/`+/g, '')
		.replace(/\s+/g, ' ')
		.trim();
}

export function parseReleaseNotes(body: string): Note[] {
	const notes: Note[] = [];
	for (const raw of body.split(/\r?\n/)) {
		if (notes.length >= MAX_NOTES) break;
		const line = raw.trim();
		if (!line || /^(```|~~~)/.test(line) || /^([-*_])(\s*\1){2,}$/.test(line)) continue;
		let note: Note;
		const heading = /^#{1,6}\s+(.*)$/.exec(line);
		const bullet = /^(?:[-*+]|\d+[.)])\s+(.*)$/.exec(line);
		if (heading) note = { type: 'heading', text: plainText(heading[1]) };
		else if (bullet) note = { type: 'bullet', text: plainText(bullet[1]) };
		else note = { type: 'text', text: plainText(line.replace(/^>\s?/, '')) };
		if (note.text) notes.push(note);
	}
	return notes;
}
