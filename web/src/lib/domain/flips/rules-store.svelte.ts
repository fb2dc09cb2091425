/**
 * The tracking rules as the user edits them: every category with its modes (the default where no rule is
 * kept), and the subcategory and item rules added on top. A change made here is written, then applied to
 * what the capture already brought.
 */
import { DEFAULT_CATEGORY_MODES, ruleKey, type RuleScope, type TrackingRule, type TrackMode } from './rules';

export type RuleModes = Pick<TrackingRule, 'buyOrder' | 'instantBuy'>;

export interface RulesCollection {
	load(): Promise<void>;
	readonly list: readonly { id: string; data: TrackingRule }[];
	put(id: string, data: TrackingRule): Promise<boolean>;
	remove(id: string): Promise<boolean>;
}

export interface TrackingRulesPorts {
	collection: RulesCollection;
	/** Applies the rules as they now stand to the lots and the purchases to sort. */
	apply(): Promise<{ removed: number; tracked: number }>;
	now?: () => number;
}

const IGNORE: RuleModes = { buyOrder: 'ignore', instantBuy: 'ignore' };
const SCOPES: RuleScope[] = ['category', 'subcategory', 'item'];

const isDefault = (rule: TrackingRule) => {
	const d = DEFAULT_CATEGORY_MODES[rule.key] ?? IGNORE;
	return rule.scope === 'category' && d.buyOrder === rule.buyOrder && d.instantBuy === rule.instantBuy;
};

export class TrackingRules {
	readonly #ports: TrackingRulesPorts;
	#listeners = new Set<(result: { removed: number; tracked: number }) => void>();

	constructor(ports: TrackingRulesPorts) {
		this.#ports = ports;
	}

	/** Every category (kept rule or default), then the subcategory rules, then the item rules, each by key. */
	get rules(): TrackingRule[] {
		const kept = new Map(this.#ports.collection.list.map((row) => [ruleKey(row.data), row.data]));
		const out: TrackingRule[] = Object.entries(DEFAULT_CATEGORY_MODES).map(
			([key, modes]) => kept.get(`category:${key}`) ?? { scope: 'category', key, ...modes, updatedAt: 0 }
		);
		const rest = [...kept.values()].filter((r) => !(r.scope === 'category' && r.key in DEFAULT_CATEGORY_MODES));
		rest.sort(
			(a, b) => SCOPES.indexOf(a.scope) - SCOPES.indexOf(b.scope) || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0)
		);
		return [...out, ...rest];
	}

	load(): Promise<void> {
		return this.#ports.collection.load();
	}

	/** Called after each change made here has been applied, with what it changed. */
	onChange(listener: (result: { removed: number; tracked: number }) => void): () => void {
		this.#listeners.add(listener);
		return () => this.#listeners.delete(listener);
	}

	#find(key: string): TrackingRule | undefined {
		return this.rules.find((r) => ruleKey(r) === key);
	}

	/** Sets one or both modes of a rule; a category rule back at its defaults is no longer kept. */
	updateRule(key: string, modes: Partial<RuleModes>): Promise<boolean> {
		const rule = this.#find(key);
		if (!rule) return Promise.resolve(false);
		const next = { ...rule, ...modes, updatedAt: this.#now() };
		if (next.buyOrder === rule.buyOrder && next.instantBuy === rule.instantBuy) return Promise.resolve(false);
		return this.#changed(isDefault(next) ? this.#ports.collection.remove(key) : this.#ports.collection.put(key, next));
	}

	/** A rule for a subcategory, starting from its category's modes. */
	addSubcategory(category: string, subcategory: string): Promise<boolean> {
		const key = `${category}/${subcategory}`;
		if (this.#find(`subcategory:${key}`)) return Promise.resolve(false);
		const modes = this.#find(`category:${category}`) ?? IGNORE;
		return this.#changed(
			this.#ports.collection.put(`subcategory:${key}`, {
				scope: 'subcategory',
				key,
				buyOrder: modes.buyOrder,
				instantBuy: modes.instantBuy,
				updatedAt: this.#now()
			})
		);
	}

	/** Rules for item families, each starting from the modes its place now gives it. */
	addItems(items: readonly { family: string; modes: RuleModes }[]): Promise<boolean> {
		const fresh = items.filter((i) => i.family && !this.#find(`item:${i.family}`));
		if (fresh.length === 0) return Promise.resolve(false);
		const at = this.#now();
		return this.#changed(
			Promise.all(
				fresh.map((i) =>
					this.#ports.collection.put(`item:${i.family}`, { scope: 'item', key: i.family, ...i.modes, updatedAt: at })
				)
			).then((oks) => oks.every(Boolean))
		);
	}

	removeRule(key: string): Promise<boolean> {
		if (!this.#ports.collection.list.some((row) => row.id === key)) return Promise.resolve(false);
		return this.#changed(this.#ports.collection.remove(key));
	}

	/** Back to the default category rules: every kept rule goes. */
	reset(): Promise<boolean> {
		const ids = this.#ports.collection.list.map((row) => row.id);
		if (ids.length === 0) return Promise.resolve(false);
		return this.#changed(
			Promise.all(ids.map((id) => this.#ports.collection.remove(id))).then((oks) => oks.every(Boolean))
		);
	}

	#now(): number {
		return (this.#ports.now ?? Date.now)();
	}

	async #changed(write: Promise<boolean>): Promise<boolean> {
		const ok = await write;
		const result = await this.#ports.apply();
		for (const listener of this.#listeners) listener(result);
		return ok;
	}
}

export const TRACK_MODES: readonly TrackMode[] = ['follow', 'ask', 'ignore'];
