/** Scales and curves of the small charts. */

export function linearScale(domain: [number, number], range: [number, number]): (value: number) => number {
	const [d0, d1] = domain;
	const [r0, r1] = range;
	if (d1 === d0) return () => (r0 + r1) / 2;
	return (value) => r0 + ((value - d0) / (d1 - d0)) * (r1 - r0);
}

export type Point = [number, number];

const r1 = (v: number) => Math.round(v * 10) / 10;
const fmt = (v: number) => String(r1(v));

/** A monotone cubic path through the points (a move for one point, a line for two). */
export function smoothPath(points: readonly Point[]): string {
	const p = points.map(([x, y]) => [r1(x), r1(y)] as Point);
	if (p.length === 0) return '';
	if (p.length === 1) return `M${fmt(p[0][0])},${fmt(p[0][1])}`;
	if (p.length === 2) return `M${fmt(p[0][0])},${fmt(p[0][1])}L${fmt(p[1][0])},${fmt(p[1][1])}`;
	const n = p.length;
	const widths: number[] = [];
	const slopes: number[] = [];
	for (let i = 0; i < n - 1; i++) {
		const w = p[i + 1][0] - p[i][0];
		widths.push(w);
		slopes.push(w === 0 ? 0 : (p[i + 1][1] - p[i][1]) / w);
	}
	const tangents: number[] = new Array(n);
	tangents[0] = slopes[0];
	tangents[n - 1] = slopes[n - 2];
	for (let i = 1; i < n - 1; i++) {
		const s0 = slopes[i - 1];
		const s1 = slopes[i];
		if (s0 === 0 || s1 === 0 || Math.sign(s0) !== Math.sign(s1)) tangents[i] = 0;
		else {
			const h0 = widths[i - 1];
			const h1 = widths[i];
			const w1 = 2 * h1 + h0;
			const w2 = h1 + 2 * h0;
			tangents[i] = (w1 + w2) / (w1 / s0 + w2 / s1);
		}
	}
	let d = `M${fmt(p[0][0])},${fmt(p[0][1])}`;
	for (let i = 0; i < n - 1; i++) {
		const h = widths[i] / 3;
		const c1: Point = [p[i][0] + h, p[i][1] + h * tangents[i]];
		const c2: Point = [p[i + 1][0] - h, p[i + 1][1] - h * tangents[i + 1]];
		d += `C${fmt(c1[0])},${fmt(c1[1])},${fmt(c2[0])},${fmt(c2[1])},${fmt(p[i + 1][0])},${fmt(p[i + 1][1])}`;
	}
	return d;
}

export interface Sparkline {
	path: string;
	last: Point;
	width: number;
	height: number;
}

/** A line through the values scaled into the box with 3 pixels of margin, and its last point. */
export function sparkline(values: readonly number[], width = 160, height = 36): Sparkline | null {
	if (values.length < 2) return null;
	const margin = 3;
	const lo = Math.min(...values);
	const hi = Math.max(...values);
	const x = linearScale([0, values.length - 1], [margin, width - margin]);
	const y = linearScale([lo, hi], [height - margin, margin]);
	const points = values.map((v, i) => [x(i), y(v)] as Point);
	const last = points[points.length - 1];
	return { path: smoothPath(points), last: [r1(last[0]), r1(last[1])], width, height };
}
