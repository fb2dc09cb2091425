// The account API fake's production summary: what GET /production/summary answers, added up from the
// launched crafts among its rows with the same period rules as its dashboard summary. A second, independent
// sum of the finished launches, so the production page's tests can hold it to the figures they expect.
import { cut } from './dashboard-summary.js';

const KINDS = ['crafting', 'refining', 'farming'];
const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function productionSummary(state, query) {
	const to = Number(query.get('to'));
	const tz = query.get('tz') ?? 'UTC';
	const character = query.get('characterId');
	const kind = query.get('kind');
	const top = Number(query.get('top') ?? 5);
	const recent = Number(query.get('recent') ?? 6);
	const launches = [...state.rows]
		.filter(([path]) => path.startsWith('/launched-crafts/'))
		.map(([path, row]) => ({ id: path.slice('/launched-crafts/'.length), ...row.data }))
		.filter((l) => (!character || l.characterId === character) && (!kind || l.kind === kind));
	const finished = launches.filter((l) => typeof l.finishedAt === 'number' && l.finishedAt < to);
	const from = query.has('from')
		? Number(query.get('from'))
		: Math.min(to - 86_400_000, ...finished.map((l) => l.finishedAt));
	const cuts = cut(from, to, tz, query.get('bucket'));
	if (typeof cuts === 'string') return { error: cuts };
	const done = finished.filter((l) => l.finishedAt >= from);
	const profitOf = (l) => num(l.profit);
	const totals = {
		launches: done.length,
		profit: Math.round(done.reduce((s, l) => s + profitOf(l), 0)),
		cost: Math.round(done.reduce((s, l) => s + num(l.cost), 0)),
		focus: done.reduce((s, l) => s + num(l.focus), 0),
		crafts: done.reduce((s, l) => s + l.items.reduce((a, i) => a + num(i.made), 0), 0),
		units: done.reduce((s, l) => s + l.items.reduce((a, i) => a + num(i.units), 0), 0),
		untracked: done.filter((l) => !l.items.some((i) => i.profit !== undefined)).length
	};
	const focused = done.filter((l) => num(l.focus) > 0);
	totals.profitPerFocus = focused.length
		? focused.reduce((s, l) => s + profitOf(l), 0) / focused.reduce((s, l) => s + num(l.focus), 0)
		: null;
	const series = cuts.buckets.map((bucket, i) => {
		const end = cuts.buckets[i + 1]?.start ?? to;
		const inside = done.filter((l) => l.finishedAt >= bucket.start && l.finishedAt < end);
		const byKind = Object.fromEntries(
			KINDS.map((k) => [k, Math.round(inside.filter((l) => l.kind === k).reduce((s, l) => s + profitOf(l), 0))])
		);
		return {
			bucket,
			launches: inside.length,
			profit: Math.round(inside.reduce((s, l) => s + profitOf(l), 0)),
			focus: inside.reduce((s, l) => s + num(l.focus), 0),
			byKind
		};
	});
	const best = new Map();
	for (const l of done)
		for (const item of l.items) {
			if (item.profit === undefined || !(item.made > 0)) continue;
			const key = `${l.kind}|${item.id}`;
			const e = best.get(key) ?? { kind: l.kind, id: item.id, crafts: 0, units: 0, profit: 0 };
			e.crafts += item.made;
			e.units += num(item.units);
			e.profit += item.profit;
			best.set(key, e);
		}
	const running = launches.filter((l) => l.finishedAt === null);
	return {
		from,
		to,
		bucket: cuts.size,
		totals,
		kinds: {},
		series,
		bestItems: [...best.values()]
			.sort((a, b) => b.profit - a.profit || a.kind.localeCompare(b.kind) || a.id.localeCompare(b.id))
			.slice(0, top)
			.map((e) => ({ ...e, profitPerCraft: e.profit / e.crafts })),
		recent: [...done].sort((a, b) => b.finishedAt - a.finishedAt).slice(0, recent),
		// The fake keeps no counters of running launches: each counts as not begun.
		pending: {
			expectedProfit: Math.round(running.reduce((s, l) => s + num(l.summary?.profit), 0)),
			committedSpend: Math.round(running.reduce((s, l) => s + num(l.summary?.cost), 0)),
			open: running.length
		}
	};
}
