// A Chromium performance trace through the DevTools protocol, summed up as where the page's time went: the
// renderer's main thread by kind of work (self time, so that a layout forced from a script counts as layout
// and not twice), the raster workers, and the display compositor that draws each frame (with software
// painting that is the CPU too).

const CATEGORIES = ['__metadata', 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'viz'];

/** Starts a trace on a CDP session; `stop()` ends it and resolves to its events. */
export async function startTrace(cdp) {
	const events = [];
	const collect = (chunk) => events.push(...chunk.value);
	cdp.on('Tracing.dataCollected', collect);
	await cdp.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: { includedCategories: CATEGORIES } });
	return {
		async stop() {
			const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
			await cdp.send('Tracing.end');
			await complete;
			cdp.off('Tracing.dataCollected', collect);
			return events;
		}
	};
}

// Main-thread trace events by the kind of work they are; anything else keeps the kind of its parent.
const KINDS = new Map([
	...[
		'FunctionCall',
		'EvaluateScript',
		'TimerFire',
		'FireAnimationFrame',
		'EventDispatch',
		'RunMicrotasks',
		'v8.run',
		'v8.callFunction',
		'V8.Execute',
		'v8.compile',
		'V8.CompileCode'
	].map((n) => [n, 'script']),
	...['MinorGC', 'MajorGC'].map((n) => [n, 'gc']),
	...[
		'UpdateLayoutTree',
		'RecalculateStyles',
		'ParseAuthorStyleSheet',
		'InvalidateLayout',
		'ScheduleStyleRecalculation'
	].map((n) => [n, 'style']),
	...[
		'Layout',
		'UpdateLayout',
		'IntersectionObserverController::computeIntersections',
		'ResizeObserverController::deliver'
	].map((n) => [n, 'layout']),
	...['PrePaint', 'Paint', 'PaintImage', 'Layerize', 'UpdateLayer', 'UpdateLayerTree', 'Commit', 'CompositeLayers'].map(
		(n) => [n, 'paint']
	)
]);

const isScriptKind = (kind) => kind === 'script';

/**
 * Sums a trace up. `updates` is the number of snapshots the traced span received, to give figures per update.
 * Returns milliseconds: main-thread self time by kind, the animation frames' style and layout, the busiest task and the number of tasks
 * over one 60 Hz frame, layouts and style passes forced from a script, raster time and display-compositor
 * draw time with its worst frame.
 */
export function summarizeTrace(events, updates) {
	const threads = new Map();
	for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
	const byThread = new Map();
	for (const e of events) {
		if (e.ph !== 'X' || typeof e.dur !== 'number') continue;
		const name = threads.get(`${e.pid}:${e.tid}`);
		if (!byThread.has(name)) byThread.set(name, []);
		byThread.get(name).push(e);
	}
	const main = (byThread.get('CrRendererMain') ?? []).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
	const self = { script: 0, gc: 0, style: 0, layout: 0, paint: 0, other: 0 };
	let forced = 0;
	let longestTask = 0;
	let longTasks = 0;
	const stack = [];
	for (const e of main) {
		while (stack.length && stack.at(-1).end <= e.ts) stack.pop();
		const parent = stack.at(-1);
		const kind = KINDS.get(e.name) ?? (/^(V8\.GC|BlinkGC|CppGC)/.test(e.name) ? 'gc' : (parent?.kind ?? 'other'));
		if (parent) self[parent.kind] -= e.dur / 1000;
		self[kind] += e.dur / 1000;
		if ((kind === 'style' || kind === 'layout') && parent && isScriptKind(parent.kind)) forced++;
		if (!parent && e.name === 'RunTask') {
			longestTask = Math.max(longestTask, e.dur / 1000);
			if (e.dur > 1e6 / 60) longTasks++;
		}
		stack.push({ end: e.ts + e.dur, kind });
	}
	// Style and layout of each animation frame come as an async span around the frame's own passes.
	const opened = new Map();
	let styleAndLayout = 0;
	for (const e of events) {
		if (e.name !== 'AnimationFrame::StyleAndLayout') continue;
		const key = `${e.pid}:${e.id ?? e.id2?.local}`;
		if (e.ph === 'b') opened.set(key, e.ts);
		else if (e.ph === 'e' && opened.has(key)) {
			styleAndLayout += (e.ts - opened.get(key)) / 1000;
			opened.delete(key);
		}
	}
	const total = (thread, name) => (byThread.get(thread) ?? []).filter((e) => e.name === name);
	const sum = (list) => list.reduce((s, e) => s + e.dur / 1000, 0);
	const raster = [...byThread.entries()]
		.filter(([name]) => name?.startsWith('ThreadPool'))
		.flatMap(([, list]) => list.filter((e) => e.name === 'RasterTask'));
	const draws = total('VizCompositorThread', 'DirectRenderer::DrawFrame');
	const per = (ms) => ms / Math.max(1, updates);
	return {
		perUpdate: Object.fromEntries(Object.entries(self).map(([k, v]) => [k, per(Math.max(0, v))])),
		styleAndLayoutPerUpdate: per(styleAndLayout),
		forcedPerUpdate: per(forced),
		longestTask,
		longTasks,
		rasterPerUpdate: per(sum(raster)),
		drawnFrames: draws.length,
		drawPerFrame: sum(draws) / Math.max(1, draws.length),
		worstDraw: draws.reduce((m, e) => Math.max(m, e.dur / 1000), 0)
	};
}
