/**
 * The page's views draw their drop-downs with the kit's Select, so every one has the same look, focus ring
 * and dark colours; a raw <select> with a class string of its own is what this catches.
 */
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const lib = join(dirname(fileURLToPath(import.meta.url)), 'lib');
/** The one place a native <select> is written. */
const KIT_SELECT = 'ui/select/select.svelte';

function views(dir: string, out: string[] = []): string[] {
	for (const name of readdirSync(dir)) {
		const path = join(dir, name);
		if (statSync(path).isDirectory()) views(path, out);
		else if (name.endsWith('.svelte')) out.push(path);
	}
	return out;
}

/** The lines (from 1) of a view's markup where a raw <select> opens; scripts, styles and comments aside. */
export function rawSelectLines(view: string): number[] {
	const blank = (part: string) => part.replace(/[^\n]/g, ' ');
	const markup = view.replace(/<script\b[\s\S]*?<\/script>|<style\b[\s\S]*?<\/style>|<!--[\s\S]*?-->/g, blank);
	const out: number[] = [];
	for (const m of markup.matchAll(/<select[\s>]/g)) out.push(markup.slice(0, m.index).split('\n').length);
	return out;
}

describe("the page's drop-downs", () => {
	it('all go through the kit', () => {
		const raw = views(lib)
			.map((path) => ({ file: relative(lib, path), lines: rawSelectLines(readFileSync(path, 'utf8')) }))
			.filter(({ file, lines }) => file !== KIT_SELECT && lines.length > 0)
			.map(({ file, lines }) => `${file}:${lines.join(',')}`);
		expect(raw).toEqual([]);
	});

	it('catches what it is for', () => {
		const cases: [string, number[]][] = [
			['<select class="h-8">\n\t<option>a</option>\n</select>', [1]],
			['<p>x</p>\n<select\n\tvalue={v}\n>', [2]],
			['<Select size="sm"><option>a</option></Select>', []],
			['<script lang="ts">\n\tconst html = "<select>";\n</script>\n<select>', [4]],
			['<!-- a <select> here -->\n<label>pick<select></select></label>', [2]],
			['<selectedcontent></selectedcontent>', []]
		];
		for (const [view, lines] of cases) expect(rawSelectLines(view), view).toEqual(lines);
	});
});
