// Cost of the page's services: the market-data client's price check of 500 items against the loopback
// fake (requests, answer bytes, time to the first shown price and to all prices) with a cold and a warm
// cache, and the size of the chunks the services add to the built page. Prints figures; asserts nothing.
import { build } from 'esbuild';
import { readFile, readdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { spawn } from 'node:child_process';

const web = fileURLToPath(new URL('../..', import.meta.url));
const LATENCY_MS = Number(process.env.TQ_BENCH_LATENCY_MS ?? 40);

async function loadMarketData() {
	const result = await build({
		stdin: {
			contents: `export { MarketCache } from '$lib/domain/markets/cache';
export { MarketDataClient } from '$lib/domain/markets/client';
export { MarketQueries, PRICES } from '$lib/domain/markets/queries';
export { priceTableOf } from '$lib/domain/markets/tables';`,
			resolveDir: web,
			loader: 'ts'
		},
		bundle: true,
		format: 'esm',
		platform: 'node',
		write: false,
		alias: { $lib: join(web, 'src/lib') }
	});
	const url = `data:text/javascript;base64,${Buffer.from(result.outputFiles[0].text).toString('base64')}`;
	return import(url);
}

/** The fake runs in a process of its own, so that its answers cost the measured side nothing. */
async function startFakeProcess() {
	const fakeUrl = new URL('../fakes/market-data.js', import.meta.url).href;
	const child = spawn(
		process.execPath,
		[
			'--input-type=module',
			'-e',
			`const { startMarketDataFake } = await import(${JSON.stringify(fakeUrl)});
const fake = await startMarketDataFake({ delayMs: ${LATENCY_MS} });
console.log(fake.origin);`
		],
		{ stdio: ['ignore', 'pipe', 'inherit'] }
	);
	const origin = await new Promise((resolve, reject) => {
		child.stdout.once('data', (d) => resolve(String(d).trim()));
		child.once('exit', (code) => reject(new Error(`The fake ended (${code})`)));
	});
	return { origin, stop: () => child.kill() };
}

/** Counts what the client asks and receives. */
function countingTransport(counter) {
	return async (url, signal) => {
		counter.requests += 1;
		const response = await fetch(url, { signal });
		const body = await response.arrayBuffer();
		counter.bytes += body.byteLength;
		return new Response(body, { status: response.status, headers: response.headers });
	};
}

async function priceCheck(md, fake, queries, ids) {
	const before = { ...fake.counter };
	const began = performance.now();
	let first = null;
	const stop = queries.cache.onChange(() => (first ??= performance.now() - began));
	const rows = await queries.query(md.PRICES, fake.origin, ids);
	const { table } = md.priceTableOf(rows);
	const all = performance.now() - began;
	stop();
	return {
		requests: fake.counter.requests - before.requests,
		bytes: fake.counter.bytes - before.bytes,
		firstMs: first ?? all,
		allMs: all,
		priced: Object.keys(table).length
	};
}

async function chunkFigures() {
	const dir = join(web, 'build/_app/immutable');
	let files;
	try {
		files = await readdir(dir, { recursive: true });
	} catch {
		return null;
	}
	const html = await readFile(join(web, 'build/index.html'), 'utf8');
	const entry = new Set([...html.matchAll(/_app\/immutable\/([^"']+\.js)/g)].map((m) => m[1]));
	const marks = {
		'crash reporting client': 'dataCollection',
		'usage events and analytics': '/api/send',
		'page error log': 'more like it in the last minute',
		'crash reporter boot': 'Passing the error reports choice on failed:',
		'market-data client': 'API timeout',
		'account API client': 'Unknown auth mode'
	};
	const out = [];
	for (const file of files.filter((f) => f.endsWith('.js'))) {
		const text = await readFile(join(dir, file), 'utf8');
		for (const [name, mark] of Object.entries(marks)) {
			if (text.includes(mark))
				out.push({ name, file, raw: text.length, gzip: gzipSync(text).length, entry: entry.has(file) });
		}
	}
	return { entryFiles: entry.size, chunks: out };
}

const md = await loadMarketData();
const server = await startFakeProcess();
const fake = { origin: server.origin, counter: { requests: 0, bytes: 0 } };
const ids = Array.from({ length: 500 }, (_, i) => `T${(i % 8) + 1}_BENCH_ITEM_${i}@${i % 4}`);
const client = new md.MarketDataClient({ transport: countingTransport(fake.counter) });
const queries = new md.MarketQueries(client, new md.MarketCache());
const cold = await priceCheck(md, fake, queries, ids);
const warm = await priceCheck(md, fake, queries, ids);
server.stop();

const row = (name, f) =>
	`${name.padEnd(6)} requests ${String(f.requests).padStart(3)}  bytes ${String(f.bytes).padStart(8)}  first price ${f.firstMs.toFixed(1).padStart(7)} ms  all prices ${f.allMs.toFixed(1).padStart(7)} ms  items priced ${f.priced}`;
console.log(`Price check of 500 items (loopback service answering after ${LATENCY_MS} ms):`);
console.log(row('cold', cold));
console.log(row('warm', warm));

const chunks = await chunkFigures();
if (!chunks) console.log('No built page (run npm run build first): chunk sizes skipped.');
else {
	console.log(`Chunks of the services in the built page (${chunks.entryFiles} entry scripts):`);
	for (const c of chunks.chunks) {
		console.log(
			`  ${c.name.padEnd(30)} ${c.file.padEnd(40)} ${String(c.raw).padStart(8)} B  ${String(c.gzip).padStart(7)} B gzip  ${c.entry ? 'in the entry' : 'loaded later'}`
		);
	}
}
