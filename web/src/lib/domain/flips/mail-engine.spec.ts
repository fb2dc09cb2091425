import { describe, expect, it, vi } from 'vitest';
import { applyEffect, createLot, type Lot } from './lots';
import { MailEngine, type FlipLotsPort, type MailStoragePort } from './mail-engine';
import { parseMail, type MailPlan, type MailState, type SaleMail } from './mails';

const T0 = Date.UTC(2026, 0, 10, 12);

function fakeLots(initial: Lot[], refuse: string[] = []) {
	let lots = initial;
	const listeners: (() => void)[] = [];
	const sources = new Set<string>();
	const port: FlipLotsPort = {
		load: async () => {},
		reload: async () => {},
		list: () => lots,
		premium: () => true,
		knownSources: async (asked) => new Set(asked.filter((s) => sources.has(s))),
		writePlans: async (plans: readonly MailPlan[]) => {
			const unsent: string[] = [];
			for (const plan of plans) {
				if (refuse.includes(plan.source)) {
					unsent.push(plan.source);
					continue;
				}
				sources.add(plan.source);
				lots = lots.map((lot) =>
					plan.effects
						.filter((e) => e.lotId === lot.id)
						.reduce((l, e) => applyEffect(l, e.effect, plan.at, plan.source), lot)
				);
			}
			listeners.forEach((l) => l());
			return unsent;
		},
		onChange: (listener) => {
			listeners.push(listener);
			return () => {};
		}
	};
	return { port, lots: () => lots, add: (lot: Lot) => ((lots = [...lots, lot]), listeners.forEach((l) => l())) };
}

function fakeStorage(autoApply: unknown = undefined): MailStoragePort & { saved: MailState | null } {
	const storage = {
		saved: null as MailState | null,
		readState: async () => storage.saved,
		writeState: async (s: MailState) => void (storage.saved = s),
		readAutoApply: async () => autoApply,
		writeAutoApply: async () => {}
	};
	return storage;
}

const lot = (id: string) =>
	createLot({
		id,
		itemId: 'T4_BAG',
		quality: 1,
		quantity: 5,
		buy: { kind: 'instantBuy', unitPrice: 800, city: 'martlock', at: T0 },
		source: 'manual'
	});
const mail = (mailId: number | string, quantity = 2): SaleMail =>
	parseMail({ mailId, kind: 'sold', itemId: 'T4_BAG', quantity, unitPrice: 1000, receivedAt: T0 + 1000 }, T0)!;

describe('the sale-mail engine', () => {
	it('applies a batch received from the capture once, and not again when the mail comes back', async () => {
		const lots = fakeLots([lot('a')]);
		const engine = new MailEngine(lots.port, fakeStorage(), () => T0 + 5000, vi.fn());
		let push: (m: SaleMail[]) => void = () => {};
		engine.connect((onBatch) => ((push = onBatch), () => {}), { keep: vi.fn() });
		await engine.load();
		push([mail(77)]);
		await new Promise((r) => setTimeout(r, 0));
		await engine.whenIdle();
		expect(lots.lots()[0].sales.map((s) => [s.id, s.quantity])).toEqual([['mail:77', 2]]);
		push([mail('77')]);
		await new Promise((r) => setTimeout(r, 0));
		await engine.whenIdle();
		expect(lots.lots()[0].sales).toHaveLength(1);
	});

	it('keeps an unmatched mail and applies it when a lot arrives', async () => {
		const lots = fakeLots([]);
		const engine = new MailEngine(lots.port, fakeStorage(), () => T0 + 5000, vi.fn());
		await engine.load();
		await engine.receive([mail('m', 3)]);
		expect(engine.held).toHaveLength(1);
		lots.add(lot('b'));
		expect(engine.pendingCount).toBe(1);
		await engine.whenIdle();
		expect(lots.lots()[0].sales.map((s) => s.quantity)).toEqual([3]);
		expect(engine.held).toHaveLength(0);
	});

	it('waits for the setting or applyAll, and hands unsent mails to keep', async () => {
		const lots = fakeLots([lot('a')], ['mail:x']);
		const keep = vi.fn();
		const storage = fakeStorage(false);
		const engine = new MailEngine(lots.port, storage, () => T0 + 5000, vi.fn());
		engine.connect(() => () => {}, { keep });
		await engine.load();
		await engine.receive([mail('x')]);
		await engine.whenIdle();
		expect(keep).not.toHaveBeenCalled();
		expect(engine.autoApply).toBe(false);
		expect(await engine.applyAll()).toEqual(['mail:x']);
		expect(keep).toHaveBeenCalledWith([expect.objectContaining({ mailId: 'x' })]);
		expect(storage.saved?.consumed['mail:x']).toBe(T0 + 5000);
	});
});
