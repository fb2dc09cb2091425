// Serves the built page the way the desktop shell does: a path resolves to the exact file, then the path
// with ".html", then with "/index.html", and finally to "/index.html" itself; every HTML answer carries the
// content security policy with the hashes of every script file and of the page's inline scripts.
import { createHash } from 'node:crypto';
import { readFile, readdir, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';

const TYPES = {
	'.html': 'text/html; charset=utf-8',
	'.js': 'text/javascript; charset=utf-8',
	'.css': 'text/css; charset=utf-8',
	'.json': 'application/json',
	'.svg': 'image/svg+xml',
	'.png': 'image/png',
	'.ico': 'image/x-icon',
	'.woff2': 'font/woff2',
	'.webp': 'image/webp',
	'.avif': 'image/avif'
};

const sha256 = (bytes) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

async function walk(dir) {
	const out = [];
	for (const entry of await readdir(dir, { withFileTypes: true })) {
		const path = join(dir, entry.name);
		if (entry.isDirectory()) out.push(...(await walk(path)));
		else out.push(path);
	}
	return out;
}

/** The inline scripts of an HTML page: the text between the tags of every script without a source. */
export function inlineScripts(html) {
	const scripts = [];
	const pattern = /<script(\s[^>]*)?>([\s\S]*?)<\/script>/gi;
	let match;
	while ((match = pattern.exec(html))) {
		if (!/\ssrc\s*=/.test(match[1] ?? '')) scripts.push(match[2]);
	}
	return scripts;
}

/** The policy's directives; hosts are the build's settings for the external services. */
export function policy(scriptHashes, hosts) {
	const directives = {
		'base-uri': "'self'",
		'connect-src': ["'self'", 'ipc:', 'http://ipc.localhost', ...hosts.connect].join(' '),
		'default-src': "'self'",
		'font-src': "'self'",
		'form-action': "'none'",
		'frame-src': ["'self'", ...hosts.frame].join(' '),
		'img-src': ["'self'", 'data:', ...hosts.img].join(' '),
		'object-src': "'none'",
		'script-src': ["'self'", ...scriptHashes].join(' '),
		'style-src': "'self' 'unsafe-inline'"
	};
	return Object.entries(directives)
		.map(([name, sources]) => `${name} ${sources}`)
		.join('; ');
}

export async function startStaticServer(root, { hosts = { connect: [], frame: [], img: [] }, port = 0 } = {}) {
	const files = await walk(root);
	const globalHashes = [];
	for (const file of files) {
		if (file.endsWith('.js')) globalHashes.push(sha256(await readFile(file)));
	}
	globalHashes.sort();
	const violations = [];

	async function resolve(path) {
		const candidates = [path, `${path}.html`, `${path.replace(/\/$/, '')}/index.html`, '/index.html'];
		for (const candidate of candidates) {
			const full = normalize(join(root, candidate));
			if (!full.startsWith(root + sep) && full !== root) continue;
			try {
				if ((await stat(full)).isFile()) return full;
			} catch {
				// try the next form
			}
		}
		return null;
	}

	const server = createServer(async (req, res) => {
		const url = new URL(req.url ?? '/', 'http://localhost');
		if (url.pathname === '/__csp-report' && req.method === 'POST') {
			let body = '';
			for await (const chunk of req) body += chunk;
			violations.push(body);
			res.writeHead(204).end();
			return;
		}
		let path;
		try {
			path = decodeURIComponent(url.pathname);
		} catch {
			res.writeHead(400).end();
			return;
		}
		const file = await resolve(path);
		if (!file) {
			res.writeHead(404).end();
			return;
		}
		const bytes = await readFile(file);
		const type = TYPES[extname(file)] ?? 'application/octet-stream';
		const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
		if (type.startsWith('text/html')) {
			const own = inlineScripts(bytes.toString('utf8')).map((text) => sha256(text));
			headers['Content-Security-Policy'] = `${policy([...globalHashes, ...own], hosts)}; report-uri /__csp-report`;
		}
		res.writeHead(200, headers).end(bytes);
	});
	await new Promise((ready) => server.listen(port, '127.0.0.1', ready));
	const address = server.address();
	return {
		origin: `http://127.0.0.1:${address.port}`,
		violations,
		close: () => new Promise((done) => server.close(done))
	};
}
