import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { keepTwoWeights } from './phosphor-weights';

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
});
