/**
 * The page's layout holds: web/src/lib is in six tiers (platform, ui, domain, widgets, features, app, lowest
 * first). A module imports from its own tier or a lower one; a feature never imports another feature; the
 * folders import each other in no circle, and no two modules import each other at run time. Views live in
 * ui/, widgets/, features/ and app/: platform/ and domain/ hold none.
 */
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const TIERS = ['platform', 'ui', 'domain', 'widgets', 'features', 'app'] as const;
const lib = join(dirname(fileURLToPath(import.meta.url)), 'lib');

interface Import {
	from: string;
	to: string;
	/** Brings types only: gone at run time. */
	types: boolean;
}

function files(dir: string, out: string[] = []): string[] {
	for (const name of readdirSync(dir)) {
		const path = join(dir, name);
		if (statSync(path).isDirectory()) {
			if (name !== 'generated') files(path, out);
		} else if (/\.(ts|js|svelte)$/.test(name)) out.push(path);
	}
	return out;
}

const SUFFIXES = ['', '.ts', '.js', '.svelte', '.svelte.ts', '/index.ts', '/index.js'];
function resolveModule(spec: string, file: string, known: Set<string>): string | null {
	let base: string;
	if (spec.startsWith('$lib/')) base = join(lib, spec.slice(5));
	else if (spec.startsWith('.')) base = resolve(dirname(file), spec);
	else return null;
	for (const s of SUFFIXES) if (known.has(base + s)) return base + s;
	return null;
}

/** The module specifiers of a source, static and dynamic, with whether each brings types only. */
export function importsOf(text: string): { spec: string; types: boolean }[] {
	const out: { spec: string; types: boolean }[] = [];
	const code = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`])\/\/.*$/gm, '$1');
	for (const m of code.matchAll(/\b(import|export)\s+(type\s+)?([^'";]*?)\bfrom\s*['"]([^'"]+)['"]/g)) {
		const names = /^\{([^}]*)\}\s*$/.exec(m[3].trim());
		const allTypes =
			!!names &&
			names[1]
				.split(',')
				.filter((n) => n.trim())
				.every((n) => n.trim().startsWith('type '));
		out.push({ spec: m[4], types: !!m[2] || allTypes });
	}
	for (const m of code.matchAll(/\bimport\s*['"]([^'"]+)['"]/g)) out.push({ spec: m[1], types: false });
	for (const m of code.matchAll(/\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g)) out.push({ spec: m[1], types: false });
	return out;
}

function pageImports(): Import[] {
	const all = files(lib);
	const known = new Set(all);
	const out: Import[] = [];
	for (const file of all) {
		for (const { spec, types } of importsOf(readFileSync(file, 'utf8'))) {
			const to = resolveModule(spec, file, known);
			if (to) out.push({ from: relative(lib, file), to: relative(lib, to), types });
		}
	}
	return out;
}

/** A module's tier and its folder in the tier (`features/crafting`); a tier's own files form a folder of their own. */
function placeOf(path: string): { tier: number; folder: string } {
	const [tier, second] = path.split('/');
	const folder = path.split('/').length > 2 ? `${tier}/${second}` : tier;
	return { tier: TIERS.indexOf(tier as (typeof TIERS)[number]), folder };
}

/** The tiers below the views: a component there belongs in widgets/ (or in ui/ when it knows nothing of the game). */
const VIEWLESS: readonly string[] = ['platform', 'domain'];

/** The components that sit in a tier without views. */
export function viewsOutOfPlace(paths: readonly string[]): string[] {
	return paths.filter((path) => path.endsWith('.svelte') && VIEWLESS.includes(path.split('/')[0]));
}

const isTest = (path: string) => /\.(spec|bench)\.ts$/.test(path) || path.includes('/testing/');

/** Every import that breaks the tiers, as "from -> to (why)". */
export function tierBreaks(imports: readonly Import[]): string[] {
	const out: string[] = [];
	for (const { from, to } of imports) {
		const a = placeOf(from);
		const b = placeOf(to);
		if (a.tier < 0) out.push(`${from} is in no tier`);
		else if (b.tier > a.tier) out.push(`${from} -> ${to} (upward)`);
		else if (a.tier === b.tier && TIERS[a.tier] === 'features' && a.folder !== b.folder)
			out.push(`${from} -> ${to} (sideways between features)`);
	}
	return [...new Set(out)];
}

/** The circles of a graph: each strongly connected group of more than one node. */
export function circles(edges: ReadonlyMap<string, ReadonlySet<string>>): string[][] {
	let next = 0;
	const index = new Map<string, number>();
	const low = new Map<string, number>();
	const stack: string[] = [];
	const onStack = new Set<string>();
	const out: string[][] = [];
	const visit = (v: string) => {
		index.set(v, next);
		low.set(v, next++);
		stack.push(v);
		onStack.add(v);
		for (const w of edges.get(v) ?? []) {
			if (!index.has(w)) {
				visit(w);
				low.set(v, Math.min(low.get(v)!, low.get(w)!));
			} else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
		}
		if (low.get(v) === index.get(v)) {
			const group: string[] = [];
			let w: string;
			do {
				w = stack.pop()!;
				onStack.delete(w);
				group.push(w);
			} while (w !== v);
			if (group.length > 1) out.push(group.sort());
		}
	};
	for (const v of edges.keys()) if (!index.has(v)) visit(v);
	return out;
}

function graph(pairs: Iterable<[string, string]>) {
	const edges = new Map<string, Set<string>>();
	for (const [a, b] of pairs) {
		if (a === b) continue;
		if (!edges.has(a)) edges.set(a, new Set());
		edges.get(a)!.add(b);
	}
	return edges;
}

describe("the page's layout", () => {
	const imports = pageImports();
	const modules = imports.filter((i) => !isTest(i.from));

	it('has its modules in the six tiers only', () => {
		const top = readdirSync(lib).filter((name) => statSync(join(lib, name)).isDirectory());
		expect(top.sort()).toEqual([...TIERS].sort());
		expect(imports.length).toBeGreaterThan(1000);
	});

	it('keeps platform/ and domain/ free of views', () => {
		expect(viewsOutOfPlace(files(lib).map((path) => relative(lib, path)))).toEqual([]);
	});

	it('imports nothing upward and nothing sideways between features', () => {
		expect(tierBreaks(imports)).toEqual([]);
	});

	it('has no circle of folders', () => {
		expect(circles(graph(modules.map((i) => [placeOf(i.from).folder, placeOf(i.to).folder])))).toEqual([]);
	});

	it('has no circle of modules at run time', () => {
		expect(circles(graph(modules.filter((i) => !i.types).map((i) => [i.from, i.to])))).toEqual([]);
	});

	it('catches what it is for', () => {
		const fake = (from: string, to: string, types = false): Import => ({ from, to, types });
		expect(
			tierBreaks([
				fake('ui/button/button.svelte', 'domain/game-data/catalogue.ts'),
				fake('domain/live/snapshot.ts', 'widgets/live-frame/tiles.ts'),
				fake('widgets/planner/PlannerFrame.svelte', 'features/crafting/planner.svelte.ts'),
				fake('features/flips/FlipDialog.svelte', 'widgets/item/index.ts'),
				fake('widgets/live-frame/GroupPanel.svelte', 'widgets/item/index.ts'),
				fake('features/flips/FlipsTool.svelte', 'features/prices/figures.ts'),
				fake('app/shell/Shell.svelte', 'features/flips/FlipsTool.svelte'),
				fake('features/flips/a.ts', 'features/flips/views/b.ts'),
				fake('tools/x.ts', 'ui/button/index.ts')
			])
		).toEqual([
			'ui/button/button.svelte -> domain/game-data/catalogue.ts (upward)',
			'domain/live/snapshot.ts -> widgets/live-frame/tiles.ts (upward)',
			'widgets/planner/PlannerFrame.svelte -> features/crafting/planner.svelte.ts (upward)',
			'features/flips/FlipsTool.svelte -> features/prices/figures.ts (sideways between features)',
			'tools/x.ts is in no tier'
		]);
		expect(
			viewsOutOfPlace([
				'domain/planner/PlannerFrame.svelte',
				'platform/formats/Sparkline.svelte',
				'domain/planner/study.svelte.ts',
				'widgets/planner/PlannerFrame.svelte',
				'ui/button/button.svelte'
			])
		).toEqual(['domain/planner/PlannerFrame.svelte', 'platform/formats/Sparkline.svelte']);
		expect(
			circles(
				graph([
					['a', 'b'],
					['b', 'c'],
					['c', 'a'],
					['c', 'd']
				])
			)
		).toEqual([['a', 'b', 'c']]);
		expect(
			importsOf(
				"import type { A } from './a';\nimport { type B, type C } from './b';\nimport { D, type E } from './d';\nconst f = () => import('./f');\n// import { G } from './g';"
			)
		).toEqual([
			{ spec: './a', types: true },
			{ spec: './b', types: true },
			{ spec: './d', types: false },
			{ spec: './f', types: false }
		]);
	});
});
