/**
 * Sale mails of the game's market applied to flip lots: a "sold" mail records a sell-order sale on the open
 * lots of its item. Pure functions; the engine that holds the mails and writes the plans sits on top.
 */
import * as v from 'valibot';
import { cityOfLocation } from '$lib/domain/markets/places';
import { finiteNumber, orNull, readOrNull } from '$lib/platform/schemas';
import { applyEffect, isOpen, lotUnits, type Effect, type Lot } from './lots';

export const MAX_HELD_MAILS = 500;
export const MAIL_MEMORY_MS = 30 * 86_400_000;
const DAY_MS = 86_400_000;

const MAIL_KINDS = ['sold', 'bought', 'expired'] as const;
export type MailKind = (typeof MAIL_KINDS)[number];

/** A figure of the mail; anything but a finite number is none. */
const figure = orNull(finiteNumber);

/**
 * A mail from the capture, before the figures it leaves out are filled in. The native side writes the mail
 * id as a number, stored mails have it as text: both are accepted so no sale mail is lost.
 */
const mailSchema = v.object({
	mailId: v.pipe(
		v.union([v.pipe(v.number(), v.safeInteger(), v.transform(String)), v.string()]),
		v.nonEmpty(),
		v.check((id) => !id.includes('/'))
	),
	kind: v.picklist(MAIL_KINDS),
	itemId: v.pipe(
		v.nonNullish(v.unknown()),
		v.check((id) => id !== ''),
		v.transform(String)
	),
	quantity: v.pipe(finiteNumber, v.transform(Math.round), v.gtValue(0)),
	sold: orNull(
		v.pipe(
			finiteNumber,
			v.transform((n) => Math.max(0, Math.round(n)))
		)
	),
	unitPrice: v.fallback(
		v.pipe(
			finiteNumber,
			v.transform((n) => Math.max(0, n))
		),
		0
	),
	total: figure,
	location: v.fallback(v.string(), ''),
	receivedAt: figure
});

export interface SaleMail extends Omit<v.InferOutput<typeof mailSchema>, 'total' | 'receivedAt'> {
	total: number;
	city: string;
	receivedAt: number;
}

/**
 * Reads a mail from the capture; anything malformed is null. Without a total it is the unit price times the
 * units sold (or all of them); without a time it came `now`.
 */
export function parseMail(raw: unknown, now: number): SaleMail | null {
	const mail = readOrNull(mailSchema, raw);
	if (!mail) return null;
	return {
		...mail,
		total: mail.total ?? mail.unitPrice * (mail.sold ?? mail.quantity),
		city: cityOfLocation(mail.location) ?? '',
		receivedAt: mail.receivedAt ?? now
	};
}

export function mailSource(mail: Pick<SaleMail, 'mailId'>): string {
	return `mail:${mail.mailId}`;
}

/** Unique by mail id (the first seen wins), newest first, at most 500. */
export function mergeMails(held: readonly SaleMail[], incoming: readonly SaleMail[]): SaleMail[] {
	const byId = new Map<string, SaleMail>();
	for (const m of [...held, ...incoming]) if (!byId.has(m.mailId)) byId.set(m.mailId, m);
	return [...byId.values()].sort((a, b) => b.receivedAt - a.receivedAt).slice(0, MAX_HELD_MAILS);
}

/** Item ids compare without their level suffix. */
export function mailItemKey(itemId: string): string {
	return itemId.replace(/_LEVEL\d+/g, '');
}

export interface MailAllocation {
	lotId: string;
	quantity: number;
}

/** The open lots a mail can reach: same item, bought by the mail's time, units left, oldest first. */
export function candidateLots(mail: SaleMail, lots: readonly Lot[]): Lot[] {
	const key = mailItemKey(mail.itemId);
	return lots
		.filter(
			(l) => isOpen(l) && mailItemKey(l.itemId) === key && l.buy.at <= mail.receivedAt && lotUnits(l).remaining > 0
		)
		.sort((a, b) => a.buy.at - b.buy.at || (a.id < b.id ? -1 : 1));
}

/**
 * Shares a sold mail out over its lots: first the units each lot lists at exactly the mail's price, then
 * the rest over the same lots in the same order. Returns the shares and what stayed unmatched.
 */
export function matchMail(mail: SaleMail, lots: readonly Lot[]): { allocations: MailAllocation[]; unmatched: number } {
	const candidates = candidateLots(mail, lots);
	const taken = candidates.map(() => 0);
	let left = mail.quantity;
	candidates.forEach((lot, i) => {
		if (left <= 0) return;
		const atPrice = lot.listings.filter((l) => l.unitPrice === mail.unitPrice).reduce((a, l) => a + l.quantity, 0);
		const take = Math.min(left, atPrice, lotUnits(lot).remaining);
		taken[i] = take;
		left -= take;
	});
	candidates.forEach((lot, i) => {
		if (left <= 0) return;
		const take = Math.min(left, lotUnits(lot).remaining - taken[i]);
		taken[i] += take;
		left -= take;
	});
	const allocations = candidates.flatMap((lot, i) => (taken[i] > 0 ? [{ lotId: lot.id, quantity: taken[i] }] : []));
	return { allocations, unmatched: left };
}

/** The sale a mail records on one lot: at the mail's city, else the listing's at that price, else the buy city. */
export function mailSaleEffect(mail: SaleMail, lot: Lot, quantity: number, premium: boolean): Effect {
	const city = mail.city || lot.listings.find((l) => l.unitPrice === mail.unitPrice)?.city || lot.buy.city || '';
	return { type: 'sale', kind: 'sellOrder', unitPrice: mail.unitPrice, quantity, city, premium, impliesFilled: true };
}

/** Effects of one source on lots, written together. */
export interface MailPlan {
	source: string;
	at: number;
	effects: { lotId: string; effect: Effect }[];
}

export interface MailState {
	mails: SaleMail[];
	/** Source key → time it was used or given up. */
	consumed: Record<string, number>;
}

export interface ApplyResult {
	plans: MailPlan[];
	state: MailState;
	/** The lots after the plans, for the next application. */
	lots: Lot[];
}

/**
 * Works out what the held mails do to the lots. Known or consumed mails leave the held list; bought and
 * expired mails are consumed; sold mails, oldest first, become sales on their lots (each mail seeing the lots
 * as the mails before it left them); a mail that matched nothing is kept, and given up after 30 days.
 */
export function planMails(options: {
	state: MailState;
	lots: readonly Lot[];
	known: ReadonlySet<string>;
	premium: boolean;
	now: number;
}): ApplyResult {
	const { now, premium, known } = options;
	const consumed = { ...options.state.consumed };
	let lots = [...options.lots];
	const plans: MailPlan[] = [];
	const kept: SaleMail[] = [];
	const pending = [...options.state.mails].sort((a, b) => a.receivedAt - b.receivedAt);
	for (const mail of pending) {
		const source = mailSource(mail);
		if (known.has(source) || consumed[source] !== undefined) continue;
		if (mail.kind !== 'sold') {
			consumed[source] = now;
			continue;
		}
		const { allocations } = matchMail(mail, lots);
		if (allocations.length === 0) {
			if (now - mail.receivedAt > MAIL_MEMORY_MS) consumed[source] = now;
			else kept.push(mail);
			continue;
		}
		const byId = new Map(lots.map((l, i) => [l.id, i]));
		const effects = allocations.map(({ lotId, quantity }) => {
			const index = byId.get(lotId)!;
			const effect = mailSaleEffect(mail, lots[index], quantity, premium);
			return { lotId, effect, index };
		});
		lots = lots.slice();
		for (const e of effects) {
			lots[e.index] = applyEffect(lots[e.index], e.effect, mail.receivedAt, source);
		}
		plans.push({ source, at: mail.receivedAt, effects: effects.map(({ lotId, effect }) => ({ lotId, effect })) });
		consumed[source] = now;
	}
	return { plans, state: { mails: mergeMails([], kept), consumed: pruneConsumed(consumed, now) }, lots };
}

export function pruneConsumed(consumed: Record<string, number>, now: number): Record<string, number> {
	const out: Record<string, number> = {};
	for (const [key, at] of Object.entries(consumed)) if (now - at <= MAIL_MEMORY_MS) out[key] = at;
	return out;
}

/**
 * Takes a batch from the capture into the held state: a mail already used has its stamp renewed once it is a
 * day old (so it is remembered for another 30 days); a new mail not known to the lots is held.
 */
export function receiveMails(
	state: MailState,
	batch: readonly SaleMail[],
	known: ReadonlySet<string>,
	now: number
): { state: MailState; grew: boolean } {
	const consumed = { ...state.consumed };
	const fresh: SaleMail[] = [];
	const held = new Set(state.mails.map((m) => m.mailId));
	for (const mail of batch) {
		const source = mailSource(mail);
		const stamp = consumed[source];
		if (stamp !== undefined) {
			if (now - stamp >= DAY_MS) consumed[source] = now;
			continue;
		}
		if (!held.has(mail.mailId) && !known.has(source)) {
			fresh.push(mail);
			held.add(mail.mailId);
		}
	}
	const mails = mergeMails(state.mails, fresh);
	return { state: { mails, consumed }, grew: fresh.some((m) => mails.includes(m)) };
}
