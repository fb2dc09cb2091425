/**
 * The interface draws its icons in two weights, regular and fill. Each icon component of phosphor-svelte
 * carries all six of its drawings; this build step keeps the two that can be shown, so that the icons of
 * the frame do not weigh on every page's first load. Any other weight falls back to the regular drawing.
 *
 * Each icon is also a component of its own, with its own code and markup template that the browser
 * compiles the first time the icon shows: some thirty icons of the frame cost its first paint more than the
 * rest of the header and the sidebar together. So an icon whose two drawings are one path each becomes a
 * wrapper that hands the two paths to one shared component (src/lib/ui/icon/phosphor-icon.svelte), which
 * draws the same element.
 *
 * Icons stand beside their text, so they are also hidden from assistive technology unless told otherwise:
 * an icon that carries meaning of its own is given a name and `aria-hidden={false}` where it is used.
 */
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const SHARED_ICON = fileURLToPath(new URL('../src/lib/ui/icon/phosphor-icon.svelte', import.meta.url));

const ICON_FILE = /[/\\]phosphor-svelte[/\\]lib[/\\]\w+\.svelte$/;
const BRANCH = /\{(?:#if|:else if) weight === "(\w+)"\}([\s\S]*?)(?=\{:else|\{\/if\})/g;

/** Where the icon's chain of weight branches stands, and the regular and fill drawings in it; null without both. */
function twoDrawings(source: string): { start: number; end: number; regular: string; fill: string } | null {
	const start = source.indexOf('{#if weight === ');
	const end = source.indexOf('{/if}', start);
	if (start < 0 || end < 0) return null;
	const drawings = new Map<string, string>();
	for (const [, weight, body] of source.slice(start, end).matchAll(BRANCH)) drawings.set(weight, body);
	const regular = drawings.get('regular');
	const fill = drawings.get('fill');
	return regular === undefined || fill === undefined ? null : { start, end, regular, fill };
}

/** Replaces the chain of weight branches with one that holds only "fill" and, for everything else, "regular". */
export function keepTwoWeights(source: string): string {
	const found = twoDrawings(source);
	if (!found) return source;
	const { start, end, regular, fill } = found;
	return `${source.slice(0, start)}{#if weight === "fill"}${fill}{:else}${regular}${source.slice(end)}`;
}

const SVG_OPEN = '<svg\n';

/** Puts `aria-hidden="true"` on the icon's svg ahead of the spread attributes, which may override it. */
export function hiddenByDefault(source: string): string {
	const at = source.indexOf(SVG_OPEN);
	if (at < 0 || source.includes('aria-hidden="true"')) return source;
	return `${source.slice(0, at)}<svg\n  aria-hidden="true"\n${source.slice(at + SVG_OPEN.length)}`;
}

const SINGLE_PATH = /^\s*<path d="([^"{}]+)"\s*\/>\s*$/;

/**
 * The icon as a wrapper of the shared component, when its regular and fill drawings are one path each;
 * null otherwise. The component keeps the library's defaults and its attributes.
 */
export function sharedDrawing(source: string, shared = SHARED_ICON): string | null {
	const found = twoDrawings(source);
	const regular = found?.regular.match(SINGLE_PATH)?.[1];
	const fill = found?.fill.match(SINGLE_PATH)?.[1];
	if (!regular || !fill) return null;
	return [
		'<script>',
		`\timport PhosphorIcon from ${JSON.stringify(shared)};`,
		'\tlet props = $props();',
		'</script>',
		'',
		`<PhosphorIcon {...props} regularPath="${regular}" fillPath="${fill}" />`,
		''
	].join('\n');
}

export function phosphorWeights(): Plugin {
	return {
		name: 'tq-phosphor-weights',
		enforce: 'pre',
		transform(code, id) {
			if (!ICON_FILE.test(id.split('?')[0])) return;
			return { code: sharedDrawing(code) ?? hiddenByDefault(keepTwoWeights(code)), map: null };
		}
	};
}
