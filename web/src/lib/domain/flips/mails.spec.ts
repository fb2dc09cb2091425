import { describe, expect, it } from 'vitest';
import { applyEffect, createLot, lotUnits, type Lot } from './lots';
import { matchMail, parseMail, planMails, receiveMails, type MailState, type SaleMail } from './mails';

const T0 = Date.UTC(2026, 0, 10, 12);
const DAY = 86_400_000;

function lot(id: string, quantity: number, at = T0, itemId = 'T4_BAG'): Lot {
	return createLot({
		id,
		itemId,
		quality: 1,
		quantity,
		buy: { kind: 'instantBuy', unitPrice: 800, city: 'martlock', at },
		source: 'manual'
	});
}

function mail(fields: Partial<SaleMail> & { mailId: string }): SaleMail {
	const parsed = parseMail(
		{ kind: 'sold', itemId: 'T4_BAG', quantity: 5, unitPrice: 1000, receivedAt: T0 + DAY, ...fields },
		T0
	);
	if (!parsed) throw new Error('bad fixture');
	return parsed;
}

describe('reading sale mails', () => {
	it.each([
		['an empty id', { mailId: '' }],
		['a slash in the id', { mailId: 'a/b' }],
		['a quantity of 0', { quantity: 0 }],
		['an unknown kind', { kind: 'returned' }],
		['no item', { itemId: undefined }],
		['an empty item', { itemId: '' }],
		['no quantity', { quantity: undefined }],
		['a quantity in text', { quantity: '3' }],
		['an id with a fraction', { mailId: 1.5 }],
		['no object', null]
	])('drops a mail with %s', (_name, fields) => {
		const raw =
			fields === null ? null : { mailId: 'm1', kind: 'sold', itemId: 'T4_BAG', quantity: 1, unitPrice: 10, ...fields };
		expect(parseMail(raw, T0)).toBeNull();
	});

	it('accepts the id as a number or as text', () => {
		const base = { kind: 'sold', itemId: 'T4_BAG', quantity: 2, unitPrice: 10 };
		expect(parseMail({ ...base, mailId: 123456789 }, T0)?.mailId).toBe('123456789');
		expect(parseMail({ ...base, mailId: '123456789' }, T0)?.mailId).toBe('123456789');
	});

	it('fills in the total, the city and the time', () => {
		const m = parseMail(
			{ mailId: 'm', kind: 'sold', itemId: 'T4_BAG', quantity: 4, sold: 3, unitPrice: 10, location: '3005' },
			T0
		);
		expect(m).toMatchObject({ total: 30, receivedAt: T0, location: '3005' });
		expect(parseMail({ mailId: 'm', kind: 'sold', itemId: 'T4_BAG', quantity: 4.4, unitPrice: -3 }, T0)).toMatchObject({
			quantity: 4,
			unitPrice: 0,
			city: ''
		});
	});

	it('reads the figures a mail leaves out as none', () => {
		expect(parseMail({ mailId: 'm', kind: 'sold', itemId: 42, quantity: 2 }, T0)).toEqual({
			mailId: 'm',
			kind: 'sold',
			itemId: '42',
			quantity: 2,
			sold: null,
			unitPrice: 0,
			total: 0,
			location: '',
			city: '',
			receivedAt: T0
		});
		expect(
			parseMail({ mailId: 'm', kind: 'sold', itemId: 'X', quantity: 2, sold: -1, unitPrice: 5 }, T0)
		).toMatchObject({
			sold: 0,
			total: 0
		});
	});
});

describe('matching sold mails to lots', () => {
	it('takes listed units at the mail price first, then the rest from the same lots', () => {
		const a = applyEffect(lot('a', 8), { type: 'list', orderId: null, quantity: 3, unitPrice: 1000 }, T0 + 1, 'l');
		expect(matchMail(mail({ mailId: 'm' }), [a])).toEqual({ allocations: [{ lotId: 'a', quantity: 5 }], unmatched: 0 });

		const older = lot('older', 2, T0 - 10);
		const listed = applyEffect(
			lot('listed', 4, T0),
			{ type: 'list', orderId: null, quantity: 4, unitPrice: 1000 },
			T0 + 1,
			'l'
		);
		expect(matchMail(mail({ mailId: 'm', quantity: 5 }), [listed, older]).allocations).toEqual([
			{ lotId: 'older', quantity: 1 },
			{ lotId: 'listed', quantity: 4 }
		]);
	});

	it('skips lots of other items, bought later, or closed, and ignores level suffixes', () => {
		const later = lot('later', 5, T0 + 2 * DAY);
		const other = lot('other', 5, T0, 'T5_BAG');
		const levelled = lot('lvl', 5, T0, 'T4_BAG_LEVEL1');
		const { allocations, unmatched } = matchMail(mail({ mailId: 'm', quantity: 7 }), [later, other, levelled]);
		expect(allocations).toEqual([{ lotId: 'lvl', quantity: 5 }]);
		expect(unmatched).toBe(2);
	});
});

describe('applying held mails', () => {
	const state = (mails: SaleMail[], consumed: Record<string, number> = {}): MailState => ({ mails, consumed });

	it('records one sell-order sale per share under the mail source and consumes the mail', () => {
		const a = applyEffect(
			lot('a', 8),
			{ type: 'list', orderId: null, quantity: 3, unitPrice: 1000, city: 'lymhurst' },
			T0 + 1,
			'l'
		);
		const result = planMails({
			state: state([mail({ mailId: 'm1' })]),
			lots: [a],
			known: new Set(),
			premium: true,
			now: T0 + DAY
		});
		expect(result.plans).toEqual([
			{
				source: 'mail:m1',
				at: T0 + DAY,
				effects: [
					{
						lotId: 'a',
						effect: {
							type: 'sale',
							kind: 'sellOrder',
							unitPrice: 1000,
							quantity: 5,
							city: 'lymhurst',
							premium: true,
							impliesFilled: true
						}
					}
				]
			}
		]);
		expect(lotUnits(result.lots[0])).toMatchObject({ sold: 5, remaining: 3 });
		expect(result.state).toEqual({ mails: [], consumed: { 'mail:m1': T0 + DAY } });
	});

	it('lets each mail see the lots the earlier mails left', () => {
		const mails = [
			mail({ mailId: 'late', receivedAt: T0 + 2 * DAY, quantity: 4 }),
			mail({ mailId: 'early', quantity: 4 })
		];
		const result = planMails({
			state: state(mails),
			lots: [lot('a', 6)],
			known: new Set(),
			premium: false,
			now: T0 + 3 * DAY
		});
		expect(result.plans.map((p) => [p.source, p.effects[0].effect])).toEqual([
			['mail:early', expect.objectContaining({ quantity: 4 })],
			['mail:late', expect.objectContaining({ quantity: 2 })]
		]);
	});

	it('keeps an unmatched mail for a retry and gives it up after 30 days', () => {
		const m = mail({ mailId: 'm' });
		const kept = planMails({ state: state([m]), lots: [], known: new Set(), premium: true, now: T0 + 2 * DAY });
		expect(kept.state).toEqual({ mails: [m], consumed: {} });
		const later = planMails({ state: kept.state, lots: [], known: new Set(), premium: true, now: T0 + 32 * DAY });
		expect(later.state).toEqual({ mails: [], consumed: { 'mail:m': T0 + 32 * DAY } });
	});

	it('consumes expired and bought mails without effect and skips known ones', () => {
		const mails = [mail({ mailId: 'x', kind: 'expired' }), mail({ mailId: 'k' })];
		const result = planMails({
			state: state(mails),
			lots: [lot('a', 9)],
			known: new Set(['mail:k']),
			premium: true,
			now: T0 + DAY
		});
		expect(result.plans).toEqual([]);
		expect(result.state).toEqual({ mails: [], consumed: { 'mail:x': T0 + DAY } });
	});

	it('renews the stamp of a mail seen again a day after use and does not hold it again', () => {
		const m = mail({ mailId: 'm' });
		const used = state([], { 'mail:m': T0 });
		expect(receiveMails(used, [m], new Set(), T0 + DAY / 2)).toEqual({ state: used, grew: false });
		expect(receiveMails(used, [m], new Set(), T0 + DAY)).toEqual({
			state: state([], { 'mail:m': T0 + DAY }),
			grew: false
		});
		expect(receiveMails(state([]), [m, m], new Set(), T0)).toEqual({ state: state([m]), grew: true });
		expect(receiveMails(state([]), [m], new Set(['mail:m']), T0).grew).toBe(false);
	});
});
