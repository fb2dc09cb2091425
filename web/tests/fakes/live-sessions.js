// The account API fake's Live sessions: the sessions an account holds (saved records, as the page's history
// reads them), listed by period, read one by one, given a loot share, deleted, and added up for a period
// the way the server sums them: counters over the segments, the player's own pickups at the session's
// prices (or what the loot share says), gains, buckets, activities and the best sessions.
const DAY = 86_400_000;
const ACTIVITY_OF_PAGE = { dps: 'pve', gathering: 'gathering', dungeons: 'dungeons', pvp: 'pvp' };
const COUNTERS = [
	'durationS',
	'silver',
	'fame',
	'fameCredits',
	'might',
	'favor',
	'rewardsFavor',
	'standing',
	'smugglersStanding',
	'gatherFame'
];

const num = (v) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const same = (a, b) =>
	String(a ?? '')
		.trim()
		.toLowerCase() ===
	String(b ?? '')
		.trim()
		.toLowerCase();

function ownLoot(session) {
	let value = 0;
	let units = 0;
	for (const segment of session.segments) {
		for (const row of segment.detail?.loot ?? []) {
			if (row.silver || !row.itemId || !same(row.looter, segment.player)) continue;
			value += num(row.quantity) * num(session.prices?.[row.itemId]);
			units += num(row.quantity);
		}
	}
	return { value, units };
}

function lootOf(session, groupLoot) {
	const share = session.lootShare;
	if (share?.mode === 'none') return 0;
	if (share?.mode === 'silver') return num(share.amount);
	if (share?.mode === 'chest') return share.takes.reduce((sum, t) => sum + num(t.value), 0);
	return groupLoot;
}

function countersOf(session, activity) {
	return session.segments.flatMap((s) => s.countersByActivity ?? []).filter((c) => c.activity === activity);
}

function belongs(session, page) {
	if (session.removedPages?.includes(page)) return false;
	if (page === 'loot') return true;
	return countersOf(session, ACTIVITY_OF_PAGE[page]).length > 0;
}

/** One session's figures, whole or for one page's activity. */
function figures(session, page) {
	const f = Object.fromEntries(COUNTERS.map((c) => [c, 0]));
	for (const segment of session.segments) for (const c of COUNTERS) f[c] += num(segment[c]);
	const own = ownLoot(session);
	const loot = lootOf(session, own.value);
	if (page && page !== 'loot') {
		const counters = countersOf(session, ACTIVITY_OF_PAGE[page]);
		const sum = (key) => counters.reduce((s, c) => s + num(c[key]), 0);
		return {
			...f,
			durationS: sum('combatS') || sum('durationS'),
			silver: sum('silver'),
			fame: sum('fame'),
			fameCredits: sum('fameCredits'),
			loot: 0,
			groupLoot: 0,
			gains: sum('silver'),
			lootUnits: 0
		};
	}
	return { ...f, loot, groupLoot: own.value, gains: f.silver + loot, lootUnits: own.units };
}

const dateIn = (t, tz) =>
	new Intl.DateTimeFormat('en-CA', { timeZone: tz, year: 'numeric', month: '2-digit', day: '2-digit' }).format(t);

export function liveSummaryOf(sessions, query) {
	const to = Number(query.get('to'));
	const tz = query.get('tz') ?? 'UTC';
	const page = query.get('activity');
	const top = Number(query.get('top') ?? 5);
	const starts = sessions.map((s) => s.startedAt).filter((t) => t < to);
	const from = query.has('from') ? Number(query.get('from')) : Math.min(to - 30 * DAY, ...starts);
	const picked = sessions.filter((s) => s.startedAt >= from && s.startedAt < to && (!page || belongs(s, page)));
	const days = Math.ceil((to - from) / DAY);
	const size = days <= 120 ? 'day' : days <= 106 * 7 ? 'week' : 'month';
	const step = size === 'day' ? DAY : size === 'week' ? 7 * DAY : 30 * DAY;
	const series = [];
	for (let start = from; start < to; start += step)
		series.push({
			bucket: { start, date: dateIn(start, tz) },
			sessions: 0,
			durationS: 0,
			silver: 0,
			loot: 0,
			gains: 0,
			fame: 0,
			harvestValue: 0
		});
	const totals = {
		sessions: 0,
		segments: 0,
		loot: 0,
		groupLoot: 0,
		gains: 0,
		harvestValue: 0,
		harvestUnits: 0,
		lootItems: 0,
		dungeonTime: 0,
		pvpActiveTime: 0,
		pvpFights: 0,
		pvpFame: 0,
		pvpKills: 0,
		pvpDeaths: 0,
		unpriced: { loot: 0, harvest: 0 },
		...Object.fromEntries(COUNTERS.map((c) => [c, 0]))
	};
	const best = [];
	for (const session of picked) {
		const f = figures(session, page);
		totals.sessions++;
		totals.segments += session.segments.length;
		for (const c of COUNTERS) totals[c] += f[c];
		totals.loot += f.loot;
		totals.groupLoot += f.groupLoot;
		totals.gains += f.gains;
		totals.lootItems += f.lootUnits;
		const bucket = series.findLast((b) => b.bucket.start <= session.startedAt);
		if (bucket) for (const key of ['durationS', 'silver', 'loot', 'gains', 'fame']) bucket[key] += f[key];
		if (bucket) bucket.sessions++;
		if (f.durationS >= 600)
			best.push({
				id: session.id,
				startedAt: session.startedAt,
				endedAt: session.endedAt,
				durationS: f.durationS,
				silver: Math.round(f.silver),
				loot: Math.round(f.loot),
				gains: Math.round(f.gains),
				gainsPerHour: (f.gains * 3600) / f.durationS,
				fame: f.fame,
				fameCredits: f.fameCredits,
				activities: []
			});
	}
	for (const key of ['silver', 'loot', 'groupLoot', 'gains']) totals[key] = Math.round(totals[key]);
	const activities = page
		? []
		: ['dps', 'gathering', 'dungeons', 'pvp', 'loot'].map((activity) => {
				const held = picked.filter((s) => belongs(s, activity));
				const sum = (key) => Math.round(held.reduce((s, session) => s + figures(session, activity)[key], 0));
				return {
					activity,
					sessions: held.length,
					durationS: sum('durationS'),
					silver: sum('silver'),
					loot: sum('loot'),
					groupLoot: sum('groupLoot'),
					gains: sum('gains'),
					fame: sum('fame')
				};
			});
	return {
		from,
		to,
		bucket: size,
		totals,
		countedWhole: picked.filter((s) => !s.segments.some((seg) => seg.countersByActivity?.length)).length,
		series,
		activities,
		byDungeonType: [],
		bestLoot: [],
		bestSessions: best.sort((a, b) => b.gainsPerHour - a.gainsPerHour || b.startedAt - a.startedAt).slice(0, top)
	};
}

/**
 * Answers the Live session requests of an account; false when the request is not one of them. A session
 * posted again is answered "source-known". A share in `state.refuseLootShare` is answered with a refusal,
 * as the server answers a share it does not take; `state.lootShareDelayMs` holds that answer back a while.
 */
export function answerLiveSessions(state, account, req, url, body, send) {
	const held = state.liveSessions.get(account) ?? [];
	if (url.pathname === '/live/summary' && req.method === 'GET') {
		send(200, liveSummaryOf(held, url.searchParams));
		return true;
	}
	if (url.pathname === '/live/sessions' && req.method === 'POST') {
		const id = body?.session?.id;
		if (typeof id !== 'string' || !Array.isArray(body.segments)) send(400, { error: 'bad-request' });
		// A session is saved once: sent again, it is known by its id.
		else if (held.some((s) => s.id === id)) send(409, { error: 'source-known', message: 'This session is saved' });
		else {
			const { prices: pricing, ...session } = body.session;
			state.liveSessions.set(account, [
				...held,
				{ ...session, pricing, segments: body.segments, prices: body.prices, runs: body.runs }
			]);
			send(201, { id });
		}
		return true;
	}
	if (url.pathname === '/live/sessions' && req.method === 'GET') {
		const from = url.searchParams.has('from') ? Number(url.searchParams.get('from')) : -Infinity;
		const to = Number(url.searchParams.get('to'));
		const items = held
			.filter((s) => s.startedAt >= from && s.startedAt < to)
			.map(({ segments, ...s }) => ({ ...s, segments: segments.map(({ detail: _d, ...seg }) => seg) }));
		send(200, { items, next: null });
		return true;
	}
	const one = /^\/live\/sessions\/([^/]+)$/.exec(url.pathname);
	if (!one) return false;
	const id = decodeURIComponent(one[1]);
	const session = held.find((s) => s.id === id);
	if (!session) {
		send(404, { error: 'not-found' });
		return true;
	}
	if (req.method === 'GET') send(200, session);
	else if (req.method === 'PATCH') {
		if (state.lootShareDelayMs) setTimeout(() => answerShare(state, session, body, send), state.lootShareDelayMs);
		else answerShare(state, session, body, send);
	} else if (req.method === 'DELETE') {
		state.liveSessions.set(
			account,
			held.filter((s) => s.id !== id)
		);
		send(204);
	} else send(405, { error: 'method-not-allowed' });
	return true;
}

function answerShare(state, session, body, send) {
	if (state.refuseLootShare)
		send(422, { error: 'invalid-loot-share', action: 'refused', message: 'This loot share is not accepted' });
	else {
		if (body?.lootShare?.mode === 'own') delete session.lootShare;
		else session.lootShare = body?.lootShare;
		send(200, session);
	}
}
