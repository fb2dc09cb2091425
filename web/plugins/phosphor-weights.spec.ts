import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { hiddenByDefault, keepTwoWeights, sharedDrawing } from './phosphor-weights';

const require = createRequire(import.meta.url);
const hammer = readFileSync(require.resolve('phosphor-svelte/lib/HammerIcon'), 'utf8');

describe('icon weights kept by the build', () => {
	it('keeps the fill and regular drawings of an icon, and nothing else', () => {
		const kept = keepTwoWeights(hammer);
		const paths = (text: string) => [...text.matchAll(/<path d="([^"]+)"/g)].map((m) => m[1]);
		const fill = hammer.match(/weight === "fill"\}\s*<path d="([^"]+)"/)![1];
		const regular = hammer.match(/weight === "regular"\}\s*<path d="([^"]+)"/)![1];
		expect(paths(kept)).toEqual([fill, regular]);
		expect(kept).toContain('{#if weight === "fill"}');
		expect(kept).not.toContain('"bold"');
		expect(kept.length).toBeLessThan(hammer.length / 2);
	});

	it('leaves a file without weight branches alone', () => {
		expect(keepTwoWeights('<svg></svg>')).toBe('<svg></svg>');
	});

	it('hides an icon from assistive technology ahead of the attributes a caller may give', () => {
		const hidden = hiddenByDefault(hammer);
		const svg = hidden.slice(hidden.indexOf('<svg'), hidden.indexOf('>', hidden.indexOf('<svg')));
		expect(svg.indexOf('aria-hidden="true"')).toBeGreaterThan(0);
		expect(svg.indexOf('aria-hidden="true"')).toBeLessThan(svg.indexOf('{...svgAttr(props)}'));
		expect(hiddenByDefault(hidden)).toBe(hidden);
	});

	it('hands the two paths of an icon to the shared drawing, and leaves other drawings to the icon itself', () => {
		const fill = hammer.match(/weight === "fill"\}\s*<path d="([^"]+)"/)![1];
		const regular = hammer.match(/weight === "regular"\}\s*<path d="([^"]+)"/)![1];
		const wrapper = sharedDrawing(hammer, '/shared.svelte')!;
		expect(wrapper).toContain('import PhosphorIcon from "/shared.svelte"');
		expect(wrapper).toContain(`<PhosphorIcon {...props} regularPath="${regular}" fillPath="${fill}" />`);
		const twoPaths = hammer.replace(/(weight === "fill"\}\s*<path d="[^"]+"\/>)/, '$1<circle r="4"/>');
		expect(sharedDrawing(twoPaths)).toBeNull();
		expect(sharedDrawing('<svg></svg>')).toBeNull();
	});
});
