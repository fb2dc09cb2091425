/**
 * The interface draws its icons in two weights, regular and fill. Each icon component of phosphor-svelte
 * carries all six of its drawings; this build step keeps the two that can be shown, so that the icons of
 * the frame do not weigh on every page's first load. Any other weight falls back to the regular drawing.
 *
 * Icons stand beside their text, so they are also hidden from assistive technology unless told otherwise:
 * an icon that carries meaning of its own is given a name and `aria-hidden={false}` where it is used.
 */
import type { Plugin } from 'vite';

const ICON_FILE = /[/\\]phosphor-svelte[/\\]lib[/\\]\w+\.svelte$/;
const BRANCH = /\{(?:#if|:else if) weight === "(\w+)"\}([\s\S]*?)(?=\{:else|\{\/if\})/g;

/** Replaces the chain of weight branches with one that holds only "fill" and, for everything else, "regular". */
export function keepTwoWeights(source: string): string {
	const start = source.indexOf('{#if weight === ');
	const end = source.indexOf('{/if}', start);
	if (start < 0 || end < 0) return source;
	const chain = source.slice(start, end);
	const drawings = new Map<string, string>();
	for (const [, weight, body] of chain.matchAll(BRANCH)) drawings.set(weight, body);
	const regular = drawings.get('regular');
	const fill = drawings.get('fill');
	if (regular === undefined || fill === undefined) return source;
	return `${source.slice(0, start)}{#if weight === "fill"}${fill}{:else}${regular}${source.slice(end)}`;
}

const SVG_OPEN = '<svg\n';

/** Puts `aria-hidden="true"` on the icon's svg ahead of the spread attributes, which may override it. */
export function hiddenByDefault(source: string): string {
	const at = source.indexOf(SVG_OPEN);
	if (at < 0 || source.includes('aria-hidden="true"')) return source;
	return `${source.slice(0, at)}<svg\n  aria-hidden="true"\n${source.slice(at + SVG_OPEN.length)}`;
}

export function phosphorWeights(): Plugin {
	return {
		name: 'tq-phosphor-weights',
		enforce: 'pre',
		transform(code, id) {
			if (!ICON_FILE.test(id.split('?')[0])) return;
			return { code: hiddenByDefault(keepTwoWeights(code)), map: null };
		}
	};
}
