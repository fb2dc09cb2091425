// A V8 CPU profile of the page through the DevTools protocol, summed up as the functions that took the most
// self time. A build made with `npm run build -- --minify false` keeps the functions' names readable.
import { writeFile } from 'node:fs/promises';

/** Starts sampling on a CDP session; `stop(path)` ends it, writes the profile there when given, and sums it up. */
export async function startProfile(cdp) {
	await cdp.send('Profiler.enable');
	await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
	await cdp.send('Profiler.start');
	return {
		async stop(path) {
			const { profile } = await cdp.send('Profiler.stop');
			if (path) await writeFile(path, JSON.stringify(profile));
			return summarizeProfile(profile);
		}
	};
}

/** Self time in ms per function (name, file and line), the largest first, and the total sampled time. */
export function summarizeProfile(profile) {
	const byId = new Map(profile.nodes.map((node) => [node.id, node]));
	const self = new Map();
	const gaps = profile.timeDeltas ?? [];
	profile.samples.forEach((id, i) => {
		const { functionName, url, lineNumber } = byId.get(id).callFrame;
		const file = url.split('/').at(-1) || url;
		const key = `${functionName || '(anonymous)'} ${file}:${lineNumber + 1}`;
		self.set(key, (self.get(key) ?? 0) + (gaps[i + 1] ?? 0) / 1000);
	});
	const total = [...self.values()].reduce((s, v) => s + v, 0);
	return { total, top: [...self.entries()].sort((a, b) => b[1] - a[1]) };
}
