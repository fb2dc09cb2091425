/**
 * The page's flip services: the lots store, the trade engine fed by captured trades and the sale-mail
 * engine fed by captured mails, each one instance for the page's life.
 */
import { resourceCollection } from '$lib/domain/account/resource-collection';
import { readBoolean, syncedSetting } from '$lib/domain/account/synced-setting.svelte';
import { loadValue, saveValue } from '$lib/platform/storage/device';
import { MailEngine } from './mail-engine';
import { parseMail, type MailState } from './mails';
import type { TrackingRule } from './rules';
import { TrackingRules } from './rules-store.svelte';
import { FlipPriceSources } from './price-sources.svelte';
import { FlipsStore } from './store.svelte';
import { TradeEngine, type AskedTrade } from './trade-engine.svelte';
import { parseTrade } from './trades';

export const TRADES_KEY = 'tq-manager:market-trades';
export const MAIL_SALES_KEY = 'tq-manager:mail-sales';

export const flips = new FlipsStore();

const asked = resourceCollection<AskedTrade>('market-asked', {
	path: ['market', 'asked'],
	read: (row) => {
		const r = row as { at?: unknown; trade?: unknown } | null;
		const trade = parseTrade(r?.trade);
		return trade && typeof r?.at === 'number' ? { at: r.at, trade } : null;
	}
});
const declined = resourceCollection<{ at: number }>('market-declined', {
	path: ['market', 'declined'],
	read: (row) => (typeof (row as { at?: unknown } | null)?.at === 'number' ? { at: (row as { at: number }).at } : null)
});
export const flipRules = resourceCollection<TrackingRule>('flip-rules', {
	path: ['flip-rules'],
	read: (row) => {
		const r = row as Partial<TrackingRule> | null;
		const modes = ['follow', 'ask', 'ignore'];
		if (!r || (r.scope !== 'category' && r.scope !== 'subcategory' && r.scope !== 'item') || typeof r.key !== 'string')
			return null;
		if (!modes.includes(r.buyOrder as string) || !modes.includes(r.instantBuy as string)) return null;
		return {
			scope: r.scope,
			key: r.key,
			buyOrder: r.buyOrder!,
			instantBuy: r.instantBuy!,
			updatedAt: Number(r.updatedAt) || 0
		};
	}
});

export const tradeEngine = new TradeEngine({
	lots: flips,
	readState: () => loadValue(TRADES_KEY),
	writeState: (state) => saveValue(TRADES_KEY, state).then(() => undefined),
	asked: {
		load: () => asked.load(),
		list: () => asked.list.map((r) => r.data),
		put: (id, value) => asked.put(id, value),
		remove: (id) => asked.remove(id)
	},
	declined: {
		load: () => declined.load(),
		ids: () => [...declined.rows.keys()],
		put: (id, at) => declined.put(id, { at })
	},
	rules: { load: () => flipRules.load(), list: () => flipRules.list.map((r) => r.data) },
	autoCreate: syncedSetting('market.auto-create-flips', true, readBoolean)
});

/** The rules as the rules dialog edits them; each change is applied to the lots and purchases at once. */
export const trackingRules = new TrackingRules({ collection: flipRules, apply: () => tradeEngine.applyRuleChange() });

const autoApplyMails = syncedSetting('market.auto-apply-mails', true, readBoolean);

function readMailState(raw: unknown): MailState | null {
	if (!raw || typeof raw !== 'object') return null;
	const r = raw as { mails?: unknown; consumed?: unknown };
	const now = Date.now();
	const mails = Array.isArray(r.mails) ? r.mails.map((m) => parseMail(m, now)).filter((m) => m !== null) : [];
	const consumed: Record<string, number> = {};
	if (r.consumed && typeof r.consumed === 'object') {
		for (const [k, v] of Object.entries(r.consumed)) if (typeof v === 'number' && Number.isFinite(v)) consumed[k] = v;
	}
	return { mails, consumed };
}

export const mailEngine = new MailEngine(
	{
		load: () => flips.load(),
		reload: () => flips.reload(),
		list: () => flips.list,
		premium: () => flips.premium,
		knownSources: (sources) => flips.knownSources(sources),
		writePlans: (plans) =>
			flips.writePlan({
				steps: plans.flatMap((p) =>
					p.effects.map((e) => ({ lotId: e.lotId, source: p.source, at: p.at, effects: [e.effect] }))
				)
			}),
		onChange: (listener) => flips.onChange(listener)
	},
	{
		readState: async () => readMailState(await loadValue(MAIL_SALES_KEY)),
		writeState: (state) => saveValue(MAIL_SALES_KEY, state).then(() => undefined),
		readAutoApply: async () => {
			await autoApplyMails.load();
			return autoApplyMails.value;
		},
		writeAutoApply: (on) => autoApplyMails.set(on).then(() => undefined)
	},
	() => Date.now(),
	(message, error) => console.error(message, error)
);

export const flipPrices = new FlipPriceSources();
