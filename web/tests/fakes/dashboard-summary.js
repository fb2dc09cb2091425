// The account API fake's dashboard summary: what GET /dashboard/summary answers, added up from the records
// the fake holds (flip lots and launched crafts among its rows, the account's Live sessions in `liveSessions`) with the
// page's period and bucket rules: local midnights of the time zone, weeks from Monday, the bucket size
// chosen from the number of days. It is a second, independent sum, so tests can hold the page's to it.
const DAY_MS = 86_400_000;
const MAX_SPAN_DAYS = 3660;
const LIMITS = { day: 120, week: 106, month: 122 };

const formats = new Map();
function localDay(t, tz) {
	let f = formats.get(tz);
	if (!f)
		formats.set(
			tz,
			(f = new Intl.DateTimeFormat('en-US', {
				timeZone: tz,
				calendar: 'gregory',
				numberingSystem: 'latn',
				year: 'numeric',
				month: '2-digit',
				day: '2-digit'
			}))
		);
	const parts = Object.fromEntries(f.formatToParts(t).map((p) => [p.type, p.value]));
	return Math.floor(Date.UTC(Number(parts.year), Number(parts.month) - 1, Number(parts.day)) / DAY_MS);
}
function midnight(day, tz) {
	let lo = day * DAY_MS - 1.5 * DAY_MS;
	let hi = day * DAY_MS + 1.5 * DAY_MS;
	while (hi - lo > 1) {
		const mid = Math.floor((lo + hi) / 2);
		if (localDay(mid, tz) >= day) hi = mid;
		else lo = mid;
	}
	return hi;
}
const weekStart = (day) => day - ((day + 3) % 7);
const monthOf = (day, add = 0) => {
	const d = new Date(day * DAY_MS);
	return Math.floor(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + add, 1) / DAY_MS);
};

/** The buckets of [from, to), or an error text the way the server refuses a period. */
export function cut(from, to, tz, bucket) {
	if (!Number.isInteger(from) || !Number.isInteger(to) || to <= from)
		return 'A period needs whole from and to, to after from';
	if (to - from > MAX_SPAN_DAYS * DAY_MS) return `A period spans ${MAX_SPAN_DAYS} days at most`;
	const first = localDay(from, tz);
	const last = localDay(to - 1, tz);
	const size =
		bucket ??
		(last - first + 1 <= LIMITS.day
			? 'day'
			: (weekStart(last) - weekStart(first)) / 7 + 1 <= LIMITS.week
				? 'week'
				: 'month');
	const days = [];
	if (size === 'day') for (let d = first; d <= last; d++) days.push(d);
	else if (size === 'week') for (let d = weekStart(first); d <= last; d += 7) days.push(d);
	else for (let d = monthOf(first); d <= last; d = monthOf(d, 1)) days.push(d);
	if (days.length > LIMITS[size]) return `More than ${LIMITS[size]} ${size} buckets`;
	return {
		size,
		buckets: days.map((d) => ({ start: midnight(d, tz), date: new Date(d * DAY_MS).toISOString().slice(0, 10) }))
	};
}

const num = (v) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const same = (a, b) => (a ?? '').trim().toLowerCase() === (b ?? '').trim().toLowerCase();

// Flips: a sale earns its net less the units' cost, a write-off loses the cost, a moved order its setup fee.
function flipEvents(lot) {
	const unit = lot.buy.kind === 'buyOrder' ? lot.buy.unitPrice * 1.025 : lot.buy.unitPrice;
	const events = [];
	for (const s of lot.sales ?? []) {
		const tax = (s.premium ? 4 : 8) + (s.kind === 'sellOrder' ? 2.5 : 0);
		const net = s.unitPrice * s.quantity * (1 - tax / 100);
		events.push({
			at: s.at,
			profit: net - unit * s.quantity,
			fee: 0,
			sale: { quantity: s.quantity, net, cost: unit * s.quantity, route: [lot.buy.city, s.city] }
		});
	}
	for (const w of lot.writeOffs ?? []) events.push({ at: w.at, profit: -unit * w.quantity, fee: 0 });
	for (const m of lot.orderMoves ?? [])
		if (m.from !== null)
			events.push({ at: m.at, profit: -m.from * m.quantity * 0.025, fee: m.from * m.quantity * 0.025 });
	return events;
}

// Live: the player's own pickups and harvest at the session's prices; the loot share says how much was theirs.
function sessionFigures(record) {
	const prices = record.prices ?? {};
	const f = {
		durationS: 0,
		silver: 0,
		fame: 0,
		fameCredits: 0,
		might: 0,
		favor: 0,
		rewardsFavor: 0,
		standing: 0,
		pvpKills: 0,
		pvpDeaths: 0,
		pvpFame: 0
	};
	const items = new Map();
	let groupLoot = 0;
	let harvestValue = 0;
	for (const seg of record.segments) {
		for (const key of ['durationS', 'silver', 'fame', 'fameCredits', 'might', 'favor', 'rewardsFavor', 'standing'])
			f[key] += num(seg[key]);
		f.pvpKills += num(seg.pvp?.kills);
		f.pvpDeaths += num(seg.pvp?.deaths);
		f.pvpFame += num(seg.pvp?.fame);
		for (const row of seg.loot ?? []) {
			if (row.silver || !row.itemId || !same(row.looter, seg.player)) continue;
			groupLoot += num(prices[row.itemId]) * num(row.quantity);
			const key = `loot|${row.itemId}`;
			const e = items.get(key) ?? { itemId: row.itemId, origin: 'loot', quantity: 0, value: 0 };
			e.quantity += num(row.quantity);
			e.value += num(prices[row.itemId]) * num(row.quantity);
			items.set(key, e);
		}
		for (const [itemId, units] of Object.entries(seg.harvest ?? {})) {
			harvestValue += num(prices[itemId]) * num(units);
			const key = `harvest|${itemId}`;
			const e = items.get(key) ?? { itemId, origin: 'harvest', quantity: 0, value: 0 };
			e.quantity += num(units);
			e.value += num(prices[itemId]) * num(units);
			items.set(key, e);
		}
	}
	const share =
		typeof record.lootShare === 'string' ? { mode: record.lootShare } : (record.lootShare ?? { mode: 'own' });
	const loot =
		share.mode === 'none'
			? 0
			: share.mode === 'silver'
				? share.amount
				: share.mode === 'chest'
					? share.takes.reduce((s, t) => s + t.value, 0)
					: groupLoot;
	const kept =
		share.mode === 'own' || share.mode === undefined
			? [...items.values()]
			: [...items.values()].filter((i) => i.origin === 'harvest');
	return { ...f, groupLoot, loot, harvestValue, gains: f.silver + loot + harvestValue, items: kept };
}

function activitiesOf(record) {
	const sum = (pick) => record.segments.reduce((a, s) => a + pick(s), 0);
	const holds = {
		dps: sum((s) => num(s.damageDone) + num(s.fights)),
		gathering: sum((s) => Object.values(s.harvest ?? {}).reduce((a, b) => a + num(b), 0) + num(s.gatherFame)),
		dungeons: sum((s) => num(s.fame) + num(s.fameCredits) + num(s.fights) + num(s.lootBagsSeen)),
		pvp: sum((s) => num(s.pvp?.fights))
	};
	return Object.keys(holds).filter((a) => holds[a] > 0 && !record.removedPages?.includes(a));
}

const byNumberThenText = (a, b) =>
	b.value - a.value || (a.itemId < b.itemId ? -1 : a.itemId > b.itemId ? 1 : 0) || (a.origin === 'loot' ? -1 : 1);

/** The answer to GET /dashboard/summary with the query of the request, or { error } for a refused query. */
export function dashboardSummary(state, query, account) {
	const tz = query.get('tz') ?? 'UTC';
	const to = Number(query.get('to'));
	const top = Number(query.get('top') ?? 4);
	const bucket = query.get('bucket');
	const character = query.get('characterId');
	if (bucket !== null && !(bucket in LIMITS)) return { error: `Unknown bucket: ${bucket}` };
	try {
		localDay(0, tz);
	} catch {
		return { error: `Unknown time zone: ${tz}` };
	}
	const rowsUnder = (prefix) =>
		[...state.rows]
			.filter(([path]) => path.startsWith(prefix))
			.map(([path, row]) => ({ id: path.slice(prefix.length), ...row.data }));
	const lots = rowsUnder('/flips/lots/')
		.map((r) => r.lot)
		.filter(Boolean);
	const launches = rowsUnder('/launched-crafts/').filter((l) => !character || l.characterId === character);
	const finished = launches.filter((l) => typeof l.finishedAt === 'number');
	const sessions = state.liveSessions.get(account) ?? [];

	let from = query.has('from') ? Number(query.get('from')) : null;
	if (from === null) {
		const times = [
			...finished.map((l) => l.finishedAt),
			...sessions.map((s) => s.startedAt),
			...lots.flatMap((l) => (l.sales ?? []).map((s) => s.at))
		].filter((t) => t < to);
		const lastDay = localDay(to - 1, tz);
		const floorDay = localDay(to - MAX_SPAN_DAYS * DAY_MS, tz);
		const floor =
			midnight(floorDay, tz) < to - MAX_SPAN_DAYS * DAY_MS ? midnight(floorDay + 1, tz) : midnight(floorDay, tz);
		from = times.length
			? Math.max(midnight(localDay(Math.min(...times), tz), tz), floor)
			: midnight(lastDay + 1 - 30, tz);
	}
	const cuts = cut(from, to, tz, bucket);
	if (typeof cuts === 'string') return { error: cuts };

	const figures = new Map(sessions.map((s) => [s.id, sessionFigures(s)]));
	const flipsOf = (lo, hi) => lots.flatMap(flipEvents).filter((e) => e.at >= lo && e.at < hi);
	const sums = (lo, hi) => {
		const production = Math.round(
			finished
				.filter((l) => l.finishedAt >= lo && l.finishedAt < hi)
				.reduce((s, l) => s + (Number.isFinite(l.profit) ? l.profit : 0), 0)
		);
		const live = Math.round(
			sessions.filter((s) => s.startedAt >= lo && s.startedAt < hi).reduce((s, r) => s + figures.get(r.id).gains, 0)
		);
		const flips = Math.round(flipsOf(lo, hi).reduce((s, e) => s + e.profit, 0));
		return { production, live, flips, total: production + live + flips };
	};
	const series = cuts.buckets.map((b, i) => ({ bucket: b, ...sums(b.start, cuts.buckets[i + 1]?.start ?? to) }));
	const totals = series.reduce(
		(t, b) => ({
			production: t.production + b.production,
			live: t.live + b.live,
			flips: t.flips + b.flips,
			total: t.total + b.total
		}),
		{ production: 0, live: 0, flips: 0, total: 0 }
	);
	const prevFrom = Math.max(0, from - (to - from));
	const previous = query.has('from') ? { from: prevFrom, to: from, ...sums(prevFrom, from) } : null;

	const inSpan = (t) => t >= from && t < to;
	const done = finished.filter((l) => inSpan(l.finishedAt));
	const best = new Map();
	for (const l of done)
		for (const item of l.items ?? []) {
			if (item.profit === undefined || !(item.made > 0)) continue;
			const e = best.get(`${l.kind}|${item.id}`) ?? { kind: l.kind, id: item.id, crafts: 0, profit: 0 };
			e.crafts += item.made;
			e.profit += item.profit;
			best.set(`${l.kind}|${item.id}`, e);
		}
	const focus = done.reduce((s, l) => s + num(l.focus), 0);
	const focusProfit = done.filter((l) => num(l.focus) > 0).reduce((s, l) => s + l.profit, 0);
	const running = launches.filter((l) => l.finishedAt === null);
	const production = {
		launches: done.length,
		crafts: done.reduce((s, l) => s + (l.items ?? []).reduce((a, i) => a + num(i.made), 0), 0),
		units: done.reduce((s, l) => s + (l.items ?? []).reduce((a, i) => a + num(i.units), 0), 0),
		focus,
		profit: Math.round(done.reduce((s, l) => s + l.profit, 0)),
		cost: Math.round(done.reduce((s, l) => s + num(l.cost), 0)),
		...(focus > 0 ? { profitPerFocus: focusProfit / focus } : {}),
		bestItems: [...best.values()]
			.sort((a, b) => b.profit - a.profit)
			.slice(0, top)
			.map((e) => ({ ...e, profit: Math.round(e.profit), profitPerCraft: e.profit / e.crafts })),
		// The fake keeps no counters of running launches: each counts as not begun.
		pending: {
			count: running.length,
			profit: Math.round(running.reduce((s, l) => s + num(l.summary?.profit), 0)),
			spend: Math.round(running.reduce((s, l) => s + num(l.summary?.cost), 0))
		}
	};

	const period = sessions.filter((s) => inSpan(s.startedAt));
	const live = { sessions: period.length, tokens: [] };
	for (const key of [
		'durationS',
		'silver',
		'loot',
		'groupLoot',
		'gains',
		'fame',
		'fameCredits',
		'might',
		'favor',
		'rewardsFavor',
		'standing',
		'harvestValue',
		'pvpKills',
		'pvpDeaths',
		'pvpFame'
	])
		live[key] = Math.round(period.reduce((s, r) => s + figures.get(r.id)[key], 0));
	live.bestSessions = period
		.map((r) => ({ r, f: figures.get(r.id) }))
		.filter(({ f }) => f.durationS >= 600)
		.map(({ r, f }) => ({
			id: r.id,
			startedAt: r.startedAt,
			endedAt: r.endedAt,
			durationS: f.durationS,
			silver: Math.round(f.silver),
			loot: Math.round(f.loot),
			gains: Math.round(f.gains),
			gainsPerHour: (f.gains * 3600) / f.durationS,
			fame: f.fame,
			fameCredits: f.fameCredits,
			activities: activitiesOf(r)
		}))
		.sort((a, b) => b.gainsPerHour - a.gainsPerHour || b.startedAt - a.startedAt || (a.id < b.id ? -1 : 1))
		.slice(0, top);
	const loot = new Map();
	for (const r of period)
		for (const item of figures.get(r.id).items) {
			const key = `${item.origin}|${item.itemId}`;
			const e = loot.get(key) ?? {
				itemId: item.itemId,
				origin: item.origin,
				quantity: 0,
				value: 0,
				sessionId: r.id,
				startedAt: r.startedAt,
				most: -1
			};
			e.quantity += item.quantity;
			e.value += item.value;
			if (item.value > e.most || (item.value === e.most && r.startedAt > e.startedAt))
				Object.assign(e, { sessionId: r.id, startedAt: r.startedAt, most: item.value });
			loot.set(key, e);
		}
	live.bestLoot = [...loot.values()]
		.filter((e) => e.value > 0)
		.sort(byNumberThenText)
		.slice(0, top)
		.map(({ most: _most, ...e }) => ({ ...e, value: Math.round(e.value) }));

	const events = flipsOf(from, to);
	const byItem = new Map();
	const routes = new Map();
	for (const lot of lots)
		for (const e of flipEvents(lot).filter((e) => inSpan(e.at))) {
			byItem.set(lot.itemId, (byItem.get(lot.itemId) ?? 0) + e.profit);
			if (!e.sale) continue;
			const key = e.sale.route.join('|');
			const r = routes.get(key) ?? {
				from: e.sale.route[0],
				to: e.sale.route[1],
				units: 0,
				cost: 0,
				revenue: 0,
				profit: 0
			};
			r.units += e.sale.quantity;
			r.cost += e.sale.cost;
			r.revenue += e.sale.net;
			r.profit += e.profit;
			routes.set(key, r);
		}
	const flips = {
		realized: Math.round(events.reduce((s, e) => s + e.profit, 0)),
		closed: lots.filter(
			(l) => (l.status === 'sold' || l.status === 'cancelled') && l.closedAt !== null && inSpan(l.closedAt)
		).length,
		feesLost: Math.round(events.reduce((s, e) => s + e.fee, 0)),
		bestItems: [...byItem]
			.filter(([, p]) => p > 0)
			.sort((a, b) => b[1] - a[1])
			.slice(0, 5)
			.map(([itemId, profit]) => ({ itemId, profit: Math.round(profit) })),
		routes: [...routes.values()].sort((a, b) => b.profit - a.profit).slice(0, 5)
	};
	return { from, to, bucket: cuts.size, series, totals, previous, production, live, flips };
}
