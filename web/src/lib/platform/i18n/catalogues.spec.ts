// Lint of the message catalogues: every locale is a real translation of the same shape as EN-US, and every
// literal message key in the code exists.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { flattenMessages, isPluralMessage, type Message, type MessageTree } from './catalogue.svelte';
import { formattingTag, LOCALES } from './locales';

const here = dirname(fileURLToPath(import.meta.url));
const messagesDir = join(here, 'messages');
const srcDir = join(here, '..', '..');
const folderOf = (id: string) => {
	const [language, country] = id.split('-');
	return `${language.toLowerCase()}-${country}`;
};

function loadLocale(id: string): { namespaces: string[]; messages: Map<string, Message> } {
	const dir = join(messagesDir, folderOf(id));
	const namespaces = readdirSync(dir)
		.filter((f) => f.endsWith('.json'))
		.map((f) => f.slice(0, -5))
		.sort();
	const messages = new Map<string, Message>();
	for (const ns of namespaces) {
		const tree = JSON.parse(readFileSync(join(dir, `${ns}.json`), 'utf8')) as MessageTree;
		for (const [k, v] of flattenMessages(ns, tree)) messages.set(k, v);
	}
	return { namespaces, messages };
}

const placeholders = (message: Message): string[] => {
	const texts = typeof message === 'string' ? [message] : Object.values(message);
	return [...new Set(texts.flatMap((t) => [...(t ?? '').matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1])))].sort();
};

const english = loadLocale('EN-US');

const NAMESPACES =
	`account aggregate alerts battles common crafting dashboard demoCrafting farming flips gold guild header
home inbox islands journal labor lists live liveOverlay liveSummary maps nav notice onboarding prices privacy production
profile refining sales saving seo session settings summary toolbox whatsnew`.split(/\s+/);

/** Names written alike in every language: products, services and the game's own abbreviations. */
const SAME_EVERYWHERE = [
	'common.community.discord',
	'live.pve.dps',
	'live.frame.perHour',
	'liveOverlay.metric.dps',
	'liveOverlay.stat.kd',
	'battles.minutes',
	'settings.live.dataProject',
	'flips.premium',
	'live.dungeons.tier',
	'live.dungeons.views.pve',
	'live.dungeons.views.pvp',
	'liveSummary.activities.dps',
	'liveSummary.activities.pvp',
	'liveSummary.tables.pvp',
	'liveSummary.tables.pve',
	'liveSummary.perHourValue',
	'toolbox.maxLoad.kg',
	'toolbox.artifacts.premium',
	'dashboard.live.lootSession'
];

/** Words that a language writes as English does (loanwords and cognates), by locale. */
const SAME_IN: Partial<Record<string, string[]>> = {
	'DE-DE': [
		'nav.liveDungeons',
		'nav.liveStream',
		'nav.sections.live',
		'crafting.quality.normal',
		'common.theme.system',
		'live.pve.kills',
		'live.frame.zone',
		'live.frame.arena',
		'live.loot.sources.dungeon',
		'live.dungeons.kinds.expedition',
		'liveOverlay.connect.port',
		'liveOverlay.preview.demo',
		'profile.region',
		'profile.marks.kill',
		'battles.kills',
		'battles.roles.tank',
		'onboarding.capture.status',
		'settings.general.system',
		'settings.about.version',
		'settings.about.community',
		'account.signIn.code',
		'alerts.indexName',
		'alerts.indexOf',
		'prices.index.name',
		'dashboard.series.live',
		'dashboard.series.flips',
		'toolbox.gold.gold',
		'live.pvp.kills'
	],
	'ES-ES': [
		'crafting.quality.normal',
		'common.regions.asia',
		'profile.regions.asia',
		'live.frame.arena',
		'live.loot.total',
		'live.loot.sources.critter',
		'settings.categories.general',
		'settings.live.minutes',
		'dashboard.series.flips',
		'flips.columns.capital'
	],
	'FR-FR': [
		'battles.alliance',
		'settings.categories.menu',
		'settings.market.estimation',
		'settings.live.capture',
		'settings.live.minutes',
		'settings.about.version',
		'account.signIn.code',
		'common.pager.label',
		'refining.add.tiers',
		'inbox.notifications',
		'nav.liveStream',
		'nav.sections.live',
		'crafting.priceTypes.estimation',
		'crafting.addRecipe.tiers',
		'common.regions.europe',
		'seo.guides.title',
		'live.frame.zone',
		'live.frame.session',
		'live.loot.total',
		'live.loot.sources.critter',
		'live.frame.targets.alliance',
		'live.frame.slots.cape',
		'live.frame.slots.potion',
		'live.frame.estimation',
		'live.gathering.actions',
		'live.gathering.journal',
		'profile.regions.europe',
		'profile.marks.kill',
		'battles.kills',
		'battles.compositions',
		'battles.roles.tank',
		'alerts.dialog.condition',
		'dashboard.series.production',
		'dashboard.series.live',
		'dashboard.series.flips',
		'dashboard.live.gains',
		'dashboard.live.sessions',
		'flips.tabs.positions',
		'flips.columns.capital',
		'prices.headers.actions',
		'crafting.planner.columns.focus',
		'crafting.planner.summary.focus',
		'refining.planner.columns.focus',
		'toolbox.tier',
		'crafting.optimizer.modes.focus',
		'live.pvp.zone'
	],
	'ID-ID': [
		'common.regions.asia',
		'profile.regions.asia',
		'live.frame.arena',
		'live.loot.sources.dungeon',
		'live.loot.chest.item',
		'live.loot.chest.status',
		'onboarding.capture.status',
		'settings.categories.menu',
		'settings.categories.data',
		'flips.columns.item',
		'flips.form.item',
		'prices.headers.item',
		'dashboard.series.flips',
		'header.live.party',
		'toolbox.enchant'
	],
	'IT-IT': [
		'nav.sections.live',
		'header.footer.privacy',
		'common.regions.america',
		'common.regions.asia',
		'profile.regions.asia',
		'live.frame.arena',
		'live.loot.sources.dungeon',
		'settings.categories.menu',
		'settings.categories.account',
		'settings.live.minutes',
		'settings.data.privacy',
		'settings.about.community',
		'crafting.optimizer.modes.focus',
		'refining.planner.columns.focus',
		'crafting.planner.columns.focus',
		'crafting.planner.summary.focus'
	],
	'PT-BR': [
		'refining.add.tiers',
		'crafting.quality.normal',
		'crafting.addRecipe.tiers',
		'live.frame.arena',
		'live.loot.total',
		'live.loot.sources.critter',
		'onboarding.capture.status',
		'live.loot.chest.item',
		'settings.categories.menu',
		'settings.live.minutes',
		'dashboard.series.flips',
		'flips.columns.item',
		'flips.rules.item',
		'flips.columns.capital',
		'flips.form.item',
		'prices.headers.item',
		'prices.add.tiers'
	],
	'PL-PL': [
		'live.frame.arena',
		'profile.kinds.solo',
		'settings.categories.menu',
		'settings.general.system',
		'settings.live.minutes'
	],
	'RU-RU': ['nav.sections.live'],
	'TR-TR': ['crafting.quality.normal', 'live.frame.arena', 'battles.roles.tank']
};

describe('message catalogues', () => {
	it('give every locale the same namespaces', () => {
		expect(english.namespaces).toEqual([...NAMESPACES].sort());
		for (const { id } of LOCALES) expect(loadLocale(id).namespaces, id).toEqual(english.namespaces);
	});

	for (const { id } of LOCALES.filter((l) => l.id !== 'EN-US')) {
		it(`keep ${id} in the shape of EN-US`, () => {
			const { messages } = loadLocale(id);
			const categories = new Set(new Intl.PluralRules(formattingTag(id)).resolvedOptions().pluralCategories);
			const same: string[] = [];
			for (const [key, message] of messages) {
				const reference = english.messages.get(key);
				expect(reference, `${id}: ${key} is not an EN-US key`).toBeDefined();
				expect(placeholders(message), `${id}: placeholders of ${key}`).toEqual(placeholders(reference!));
				expect(isPluralMessage(message), `${id}: ${key} plural or not as in EN-US`).toBe(isPluralMessage(reference));
				if (typeof message !== 'string') {
					for (const category of Object.keys(message)) {
						expect(categories.has(category as Intl.LDMLPluralRule), `${id}: ${key}.${category}`).toBe(true);
					}
				}
				if (JSON.stringify(message) === JSON.stringify(reference)) same.push(key);
			}
			expect(messages.size).toBe(english.messages.size);
			// Only the listed texts may read as in English: anything else is an untranslated copy.
			const allowed = new Set([...SAME_EVERYWHERE, ...(SAME_IN[id] ?? [])]);
			expect(
				same.filter((key) => !allowed.has(key)),
				`${id}: texts left in English`
			).toEqual([]);
		});
	}

	it('hold every literal message key that the code uses', () => {
		const files: string[] = [];
		const walk = (dir: string) => {
			for (const name of readdirSync(dir)) {
				const path = join(dir, name);
				if (statSync(path).isDirectory()) {
					if (name !== 'messages' && name !== 'generated' && name !== 'node_modules') walk(path);
				} else if (/\.(ts|svelte)$/.test(name) && !name.endsWith('.spec.ts')) files.push(path);
			}
		};
		walk(srcDir);
		const namespaces = new Set(NAMESPACES);
		const missing: string[] = [];
		let found = 0;
		for (const file of files) {
			const text = readFileSync(file, 'utf8');
			for (const match of text.matchAll(/['"]([a-zA-Z]+)\.([A-Za-z0-9_]+(?:\.[A-Za-z0-9_]+)*)['"]/g)) {
				const [, ns, rest] = match;
				if (!namespaces.has(ns) || /\.(json|js|ts|svelte|html|css|png)$/.test(`.${rest}`)) continue;
				found++;
				const key = `${ns}.${rest}`;
				if (!english.messages.has(key)) missing.push(`${relative(srcDir, file)}: ${key}`);
			}
		}
		expect(found).toBeGreaterThan(20);
		expect(missing).toEqual([]);
	});
});
