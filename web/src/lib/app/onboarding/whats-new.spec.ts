import { describe, expect, it } from 'vitest';
import { compareVersions, parseReleaseNotes, parseVersion } from './release-notes';
import { LAST_SEEN_KEY, WhatsNew } from './whats-new.svelte';

const order = (a: string, b: string) => Math.sign(compareVersions(parseVersion(a)!, parseVersion(b)!));

describe('versions', () => {
	it.each([
		['1.0.0', '1.0.0', 0],
		['1.0.0', '1.0.0-beta.2', 1],
		['1.0.0-beta.2', '1.0.0-beta.11', -1],
		['1.0.0-1', '1.0.0-alpha', -1],
		['1.0.0-alpha', '1.0.0-alpha.1', -1],
		['1.0.0-beta', '1.0.0-alpha.9', 1],
		['v2.0.0+build.5', '1.9.9', 1],
		['1.10.0', '1.9.0', 1]
	])('%s against %s gives %i', (a, b, expected) => {
		expect(order(a, b)).toBe(expected);
	});

	it('refuses what is not three whole numbers', () => {
		expect(['1.0', '1.0.0.0', 'one.two.three', '', '1.0.x'].map(parseVersion)).toEqual([null, null, null, null, null]);
		expect(parseVersion('v1.2.3-rc.1+sha')).toEqual({ major: 1, minor: 2, patch: 3, pre: ['rc', '1'] });
	});
});

describe('release notes', () => {
	it('read headings, bullets and text without their marks, skipping fences and rules', () => {
		const body = [
			'## What **changed**',
			'',
			'```',
			'- [The map](https://example.com/map) loads *faster*',
			'2) ![icon](x.png) New `flip` <b>page</b>',
			'---',
			'> Thanks   to everyone',
			'* * *'
		].join('\n');
		expect(parseReleaseNotes(body)).toEqual([
			{ type: 'heading', text: 'What changed' },
			{ type: 'bullet', text: 'The map loads faster' },
			{ type: 'bullet', text: 'icon New flip page' },
			{ type: 'text', text: 'Thanks to everyone' }
		]);
	});

	it('stop at 60 items', () => {
		const notes = parseReleaseNotes(Array.from({ length: 80 }, (_, i) => `- change ${i}`).join('\n'));
		expect(notes).toHaveLength(60);
		expect(notes.every((n) => n.type === 'bullet')).toBe(true);
	});
});

describe('what is new', () => {
	function store(stored: unknown, release: () => Promise<unknown> = async () => ({ body: '- Faster' })) {
		const saved = new Map<string, unknown>([[LAST_SEEN_KEY, stored]]);
		const fetched: string[] = [];
		const whatsNew = new WhatsNew({
			desktop: true,
			load: async (key) => saved.get(key) ?? null,
			save: async (key, value) => void saved.set(key, value),
			fetchRelease: (tag) => (fetched.push(tag), release()),
			releasePage: (tag) => `https://releases.example/tag/${tag}`
		});
		return { whatsNew, saved, fetched };
	}

	it.each([
		['an update from a pre-release', '1.0.0-beta.2', true],
		['the same version', '1.0.0', false],
		['a first start', null, false],
		['an older version started after a newer one', '1.2.0', false]
	])('opens for %s: %s', async (_what, stored, opens) => {
		const { whatsNew, saved, fetched } = store(stored);
		await whatsNew.check('1.0.0');
		expect(whatsNew.open).toBe(opens);
		expect(saved.get(LAST_SEEN_KEY)).toBe('1.0.0');
		expect(fetched).toEqual(opens ? ['v1.0.0'] : []);
		if (opens)
			expect([whatsNew.notes, whatsNew.releaseUrl]).toEqual([
				[{ type: 'bullet', text: 'Faster' }],
				'https://releases.example/tag/v1.0.0'
			]);
	});

	it('opens with no notes when they cannot load, runs once a page, and never outside the desktop program', async () => {
		const { whatsNew, fetched } = store('0.9.0', () => Promise.reject(new Error('timeout')));
		await whatsNew.check('1.0.0');
		expect([whatsNew.open, whatsNew.loading, whatsNew.notes]).toEqual([true, false, []]);
		whatsNew.close();
		await whatsNew.check('1.0.0');
		expect([whatsNew.open, fetched.length]).toEqual([false, 1]);

		const web = store('0.9.0').whatsNew;
		await web.check('1.0.0', false);
		expect(web.open).toBe(false);
	});
});
