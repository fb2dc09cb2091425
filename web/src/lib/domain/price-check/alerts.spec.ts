import { describe, expect, it } from 'vitest';
import { setFormattingLocale } from '$lib/platform/formats/locale.svelte';
import { formatPercent } from '$lib/platform/formats/numbers';
import { formattingTag, LOCALE_IDS } from '$lib/platform/i18n/locales';
import {
	alertTargets,
	checkAlerts,
	claimSucceeds,
	intervalHours,
	isQualitiesKey,
	leadTarget,
	moveText,
	nextRunAt,
	normaliseAlert,
	qualitiesKey,
	withAlert,
	type Memory,
	type PriceAlert
} from './alerts';

const HOUR = 3_600_000;
const T0 = Date.UTC(2026, 0, 10, 12);

function alert(fields: Record<string, unknown> = {}): PriceAlert {
	const a = normaliseAlert({
		itemKey: 'T4_BAG',
		qualities: [1],
		field: 'sell',
		direction: 'below',
		cityIds: ['martlock'],
		pct: 10,
		...fields
	});
	if (!a) throw new Error('bad fixture');
	return a;
}

describe('alert records', () => {
	it('normalises qualities and their key', () => {
		expect(qualitiesKey([4, 1, 4, 9])).toBe('14');
		expect(qualitiesKey([])).toBe('1');
		expect([isQualitiesKey('14'), isQualitiesKey('41'), isQualitiesKey('116'), isQualitiesKey('')]).toEqual([
			true,
			false,
			false,
			false
		]);
	});

	it.each([
		['no item', { itemKey: '' }],
		['no known city', { cityIds: ['atlantis'] }],
		['a % alert without a move', { pct: 0 }],
		['an unknown direction', { direction: 'sideways' }]
	])('refuses %s', (_name, fields) => {
		expect(
			normaliseAlert({
				itemKey: 'T4_BAG',
				field: 'sell',
				direction: 'below',
				cityIds: ['martlock'],
				pct: 10,
				...fields
			})
		).toBeNull();
	});

	it('orders cities, clamps the move, keeps days only for averages and builds the id', () => {
		const a = alert({ cityIds: ['thetford', 'caerleon', 'bogus'], pct: 150.06, index: true, days: 7 });
		expect(a).toMatchObject({ cityIds: ['caerleon', 'thetford'], pct: 99, days: null, index: true });
		expect(a.id).toBe('T4_BAG|1|sell|below|caerleon,thetford|index');
		expect(alert({ direction: 'above', pct: 2000 }).pct).toBe(1000);
		expect(alert({ field: 'avg', days: 14 }).days).toBe(14);
		expect(alert({ direction: 'watch', field: undefined })).toMatchObject({ field: 'sell', pct: 0 });
		expect(alert({ index: true }).index).toBe(false);
	});

	it('keeps the newest 100 and replaces an edited alert', () => {
		let list: PriceAlert[] = [];
		for (let i = 0; i < 105; i++) list = withAlert(list, alert({ pct: 1 + i / 10, itemKey: `I${i}` }));
		expect(list).toHaveLength(100);
		expect(list[0].itemKey).toBe('I5');
		const edited = alert({ itemKey: 'I50', direction: 'above' });
		expect(
			withAlert(list, edited, list[45].id)
				.filter((a) => a.itemKey === 'I50')
				.map((a) => a.direction)
		).toEqual(['above']);
	});
});

describe('targets and status', () => {
	it('measures the move from the checkpoint and meets a fall below the trigger', () => {
		const a = alert({ cityIds: ['martlock', 'lymhurst'] });
		const targets = alertTargets(
			a,
			{ martlock: { sell: 1000 }, lymhurst: { sell: 2000 } },
			{ martlock: { sell: 880 }, lymhurst: { sell: 1900 }, thetford: { sell: 1 } }
		);
		expect(targets).toEqual([
			{ cityId: 'lymhurst', reference: 2000, trigger: 1800, price: 1900, movePct: -5, met: false },
			{ cityId: 'martlock', reference: 1000, trigger: 900, price: 880, movePct: -12, met: true }
		]);
		expect(leadTarget(a, targets)?.cityId).toBe('martlock');
		expect(alertTargets(alert({ threshold: 500, pct: 0 }), null, { martlock: { sell: 400 } })[0]).toMatchObject({
			reference: 500,
			trigger: 500,
			met: true
		});
		expect(alertTargets(a, null, { martlock: { sell: 0 } })).toEqual([]);
	});
});

describe('which alerts notify', () => {
	const a = alert();
	const at = (price: number) => [
		{ alert: a, targets: alertTargets(a, { martlock: { sell: 1000 } }, { martlock: { sell: price } }) }
	];

	it('fires once per crossing while the price hovers at the threshold', () => {
		let memory = new Map<string, Memory>();
		const fired: number[] = [];
		for (const [i, price] of [899, 901, 899, 900, 899, 905, 899, 950, 899].entries()) {
			const result = checkAlerts(at(price), memory, T0 + i * HOUR);
			memory = result.memory;
			fired.push(...result.notify.map((n) => n.target.price));
		}
		// Only a return clearly above the trigger (950, past the 1 % margin) re-arms it.
		expect(fired).toEqual([899, 899]);
	});

	it('fires again when the price moved 5 % further, not after a mere wait', () => {
		const first = checkAlerts(at(890), new Map(), T0);
		expect(checkAlerts(at(880), first.memory, T0 + 10 * HOUR).notify).toEqual([]);
		expect(checkAlerts(at(845), first.memory, T0 + HOUR).notify.map((n) => n.target.price)).toEqual([845]);
	});

	it('keeps the memory of an alert without any quote', () => {
		const first = checkAlerts(at(890), new Map(), T0);
		expect(checkAlerts([{ alert: a, targets: [] }], first.memory, T0).memory.has(a.id)).toBe(true);
	});
});

describe('schedule', () => {
	it('runs missed slots once at the next open', () => {
		// Closed for three days with a 4-hour interval: one run now, the next one interval after it.
		const now = T0 + 72 * HOUR;
		expect(nextRunAt({ requestedAt: null, lastRunAt: T0, pageLastRunAt: null, hours: 4, now })).toBe(now);
		expect(nextRunAt({ requestedAt: null, lastRunAt: T0, pageLastRunAt: now, hours: 4, now })).toBe(now + 4 * HOUR);
		expect(nextRunAt({ requestedAt: null, lastRunAt: null, pageLastRunAt: null, hours: 6, now })).toBe(now + 6 * HOUR);
		expect(nextRunAt({ requestedAt: now + 5, lastRunAt: T0, pageLastRunAt: null, hours: 4, now })).toBe(now + 5);
	});

	it('claims a run only when asked or when the stored run is an interval old', () => {
		expect(claimSucceeds({ requested: false, stored: { at: T0 }, hours: 4, now: T0 + 3 * HOUR })).toBe(false);
		expect(claimSucceeds({ requested: false, stored: { at: T0 }, hours: 4, now: T0 + 4 * HOUR })).toBe(true);
		expect(claimSucceeds({ requested: true, stored: { at: T0 }, hours: 4, now: T0 })).toBe(true);
		expect(claimSucceeds({ requested: false, stored: null, hours: 4, now: T0 })).toBe(true);
	});

	it.each([
		[undefined, 4],
		['', 4],
		['12', 12],
		[1, 4],
		[500, 168],
		[6.4, 6]
	])('reads the interval %s as %i hours', (value, hours) => {
		expect(intervalHours(value)).toBe(hours);
	});
});

describe('the move of a relative alert', () => {
	// The dialog's quick buttons and the alert's description write the move as saved prices and toasts do.
	it.each(LOCALE_IDS)('reads as the signed percentage of %s', (locale) => {
		setFormattingLocale(formattingTag(locale));
		try {
			expect(moveText('below', 5)).toBe(formatPercent(-5, 1, true));
			expect(moveText('above', 12.5)).toBe(formatPercent(12.5, 1, true));
			expect(moveText('below', 5)).not.toContain('\u2212');
		} finally {
			setFormattingLocale('en-US');
		}
	});
});
