/**
 * Renders the guides at build time: every Markdown document under src/content/guides/<lang>/ becomes one
 * entry of the virtual module "virtual:guides", with its front matter and its HTML.
 */
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { marked } from 'marked';
import type { Plugin } from 'vite';

const VIRTUAL_ID = 'virtual:guides';
const RESOLVED_ID = '\0' + VIRTUAL_ID;
/** Language folders and the guide locale each stands for. */
export const GUIDE_FOLDERS: Record<string, string> = { en: 'EN-US', fr: 'FR-FR' };

export interface Guide {
	slug: string;
	title: string;
	description: string;
	order: number;
	html: string;
}

function listMarkdown(dir: string): string[] {
	return readdirSync(dir).flatMap((name) => {
		const path = join(dir, name);
		if (statSync(path).isDirectory()) return listMarkdown(path);
		return name.endsWith('.md') ? [path] : [];
	});
}

/** Splits "---\nkey: value\n---\nbody" into its fields and body. */
export function parseFrontMatter(source: string): { fields: Record<string, string>; body: string } {
	const match = /^---\r?\n([\s\S]*?)\r?\n---\r?\n?/.exec(source);
	if (!match) return { fields: {}, body: source };
	const fields: Record<string, string> = {};
	for (const line of match[1].split(/\r?\n/)) {
		const colon = line.indexOf(':');
		if (colon > 0)
			fields[line.slice(0, colon).trim()] = line
				.slice(colon + 1)
				.trim()
				.replace(/^"(.*)"$/, '$1');
	}
	return { fields, body: source.slice(match[0].length) };
}

/** All guides by guide locale, each list sorted by order. */
export function renderGuides(root: string): Record<string, Guide[]> {
	const byLocale: Record<string, Guide[]> = {};
	for (const path of listMarkdown(root)) {
		const parts = relative(root, path).split(sep);
		const locale = parts.length === 2 ? GUIDE_FOLDERS[parts[0]] : undefined;
		if (!locale) throw new Error(`Guide outside a language folder: ${relative(root, path)}`);
		const { fields, body } = parseFrontMatter(readFileSync(path, 'utf8'));
		const slug = parts[1].replace(/\.md$/, '');
		(byLocale[locale] ??= []).push({
			slug,
			title: fields.title ?? slug,
			description: fields.description ?? '',
			order: Number(fields.order ?? 0),
			html: marked.parse(body, { async: false }) as string
		});
	}
	for (const list of Object.values(byLocale)) list.sort((a, b) => a.order - b.order || a.slug.localeCompare(b.slug));
	return byLocale;
}

export function guidesPlugin(root: string): Plugin {
	return {
		name: 'tq-guides',
		resolveId: (id) => (id === VIRTUAL_ID ? RESOLVED_ID : undefined),
		load(id) {
			if (id !== RESOLVED_ID) return;
			for (const file of listMarkdown(root)) this.addWatchFile(file);
			return `export default ${JSON.stringify(renderGuides(root))};`;
		}
	};
}
