import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { renderGuides } from './guides';

let root: string;
afterEach(() => rmSync(root, { recursive: true, force: true }));

function write(path: string, text: string) {
	mkdirSync(join(root, path, '..'), { recursive: true });
	writeFileSync(join(root, path), text);
}

describe('guides rendered at build time', () => {
	it('reads front matter, renders Markdown and sorts by order per language folder', () => {
		root = mkdtempSync(join(tmpdir(), 'guides-'));
		write('en/b.md', '---\ntitle: "Second"\ndescription: Two\norder: 2\n---\n## Step\n\nText with **bold**.');
		write('en/a.md', '---\ntitle: First\norder: 1\n---\n- one\n- two');
		write('fr/a.md', '---\ntitle: Premier\norder: 1\n---\nTexte.');
		const guides = renderGuides(root);
		expect(guides['EN-US'].map((g) => [g.slug, g.title])).toEqual([
			['a', 'First'],
			['b', 'Second']
		]);
		expect(guides['EN-US'][1]).toMatchObject({ description: 'Two', order: 2 });
		expect(guides['EN-US'][1].html).toContain('<h2>Step</h2>');
		expect(guides['EN-US'][1].html).toContain('<strong>bold</strong>');
		expect(guides['FR-FR'].map((g) => g.title)).toEqual(['Premier']);
	});

	it.each(['stray.md', 'de/guide.md', 'en/deep/guide.md'])('refuses %s outside a language folder', (path) => {
		root = mkdtempSync(join(tmpdir(), 'guides-'));
		write(path, 'Text');
		expect(() => renderGuides(root)).toThrow(`Guide outside a language folder: ${path}`);
	});
});
