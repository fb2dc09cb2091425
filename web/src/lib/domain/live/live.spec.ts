import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ShellError } from '$lib/platform/bridge/shell-error';
import { captureErrorKey, parseCaptureFailure, parseStopFailure } from './errors';
import { TqdpContribution } from './contribution.svelte';
import { captureHealth, updateMisread } from './health';
import { buildViewer, groupSize, matchesTarget } from './viewer';
import { normaliseSynced } from './settings';

describe('capture failures', () => {
	it.each([
		[new ShellError('capture-failed', 'eth0 went away'), { code: 'capture-failed', detail: 'eth0 went away' }],
		[new ShellError('no-answer', 'timed out'), { code: 'no-answer', detail: 'timed out' }],
		// Another code is told whole, as the one text it reads as; a sentence never has a code.
		[new ShellError('no-reply', 'no answer in 60 s.'), { code: null, detail: 'no-reply: no answer in 60 s.' }],
		[new ShellError('unsupported-platform', ''), { code: null, detail: 'unsupported-platform' }],
		[new ShellError(null, 'capture-failed: eth0'), { code: null, detail: 'capture-failed: eth0' }],
		[new Error('capture-failed: made by the page'), { code: null, detail: 'capture-failed: made by the page' }],
		['bogus: something', { code: null, detail: 'bogus: something' }],
		[
			{ code: 'strange', message: 'odd' },
			{ code: null, detail: 'odd' }
		],
		[
			{ code: 'worker-stopped', message: 'stopped' },
			{ code: 'worker-stopped', detail: 'stopped' }
		],
		[undefined, { code: null, detail: '' }]
	])('%o parses to %o', (failure, parsed) => {
		expect(parseCaptureFailure(failure)).toEqual(parsed);
	});

	it.each([
		[new ShellError(null, 'Cannot write /d/sessions/summary-1.json: No space left on device'), 'summary-not-saved'],
		[new ShellError(null, 'Cannot create /d/sessions/summary-1.json: Permission denied'), 'summary-not-saved'],
		[new ShellError(null, 'Cannot pick a free file name in /d/sessions'), 'summary-not-saved'],
		[new ShellError(null, 'The session worker crashed: its summary is lost.'), null],
		[new ShellError('internal-error', 'Cannot write x'), 'internal-error'],
		[new ShellError('io-error', 'Cannot write x'), null]
	])('a stop that failed with %o is told as %o', (failure, code) => {
		expect(parseStopFailure(failure)).toEqual({ code, detail: parseCaptureFailure(failure).detail });
	});

	it('maps codes to their message keys, unknown ones to one sentence', () => {
		expect(captureErrorKey('npcap-missing')).toBe('live.errors.npcapMissing');
		expect(captureErrorKey('toString')).toBe('live.errors.unknown');
		expect(captureErrorKey(null)).toBe('live.errors.unknown');
	});
});

describe('capture health', () => {
	const base = { capturing: true, startedAt: 0, lastPacketAt: 1000, decodedAt: 1000, misread: null, now: 2000 };
	it.each([
		['not capturing', { capturing: false }, 'ok'],
		['no packet for 20 s', { lastPacketAt: null, now: 20_001 }, 'noTraffic'],
		['no packet yet, early', { lastPacketAt: null, now: 5000 }, 'ok'],
		['packets but nothing decoded for 30 s', { lastPacketAt: 30_500, decodedAt: 0, now: 31_000 }, 'unrecognized'],
		['misread flag', { misread: { at: 0, messages: 0, events: 0, misread: true } }, 'unrecognized'],
		['all fine', {}, 'ok']
	])('%s', (_, change, health) => {
		expect(captureHealth({ ...base, ...change })).toBe(health);
	});

	it('flags many messages with almost no events only after 30 s, and restarts when counters fall', () => {
		let t = updateMisread(null, 0, 0, 0);
		expect(updateMisread(t, 1000, 1, 10_000)).toBe(t);
		t = updateMisread(t, 1000, 4, 30_000)!;
		expect(t.misread).toBe(true);
		expect(updateMisread(t, 1500, 20, 61_000)?.misread).toBe(false);
		expect(updateMisread(t, 10, 1, 31_000)).toEqual({ at: 31_000, messages: 10, events: 1, misread: false });
		expect(updateMisread(t, 5000, Number.NaN, 90_000)).toBe(t);
	});
});

describe('viewer and targets', () => {
	const viewer = buildViewer(
		{ session: { player: ' Aria ', guild: 'Wolves', alliance: '' }, party: ['Bram', ' aria'] },
		'other'
	);
	it.each([
		['me', { name: 'ARIA' }, true],
		['me', { name: 'Bram' }, false],
		['party', { name: 'bram ' }, true],
		['guild', { name: 'Cid', guild: 'Wolves' }, true],
		['guild', { name: 'Cid', guild: 'wolves' }, false],
		['alliance', { name: 'Cid', alliance: '' }, false],
		['everyone', { name: 'Cid' }, true]
	])('target %s with %o matches: %s', (target, row, expected) => {
		expect(matchesTarget(viewer, target, row)).toBe(expected);
	});

	it('falls back to the tracked character and counts the group once per name', () => {
		expect(groupSize(viewer)).toBe(2);
		expect(buildViewer({ session: {} }, ' Dan ').me).toBe('dan');
		expect(matchesTarget(buildViewer(null, ''), 'me', { name: '' })).toBe(false);
	});

	it('normalises synced targets: a bad entry becomes party, a non-object is refused', () => {
		expect(normaliseSynced('targets', { dps: 'me', pvp: 'x' })).toEqual({
			dps: 'me',
			pvp: 'party',
			dungeons: 'party',
			loot: 'party',
			gathering: 'party'
		});
		expect(normaliseSynced('targets', 'me').dps).toBe('party');
		expect(normaliseSynced('saveFilters', { minMinutes: 3, skipSilverOnly: false })).toEqual({
			minMinutes: 0,
			skipSilverOnly: false,
			skipFameOnly: true
		});
	});
});

describe('upload total', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	it('adds differences, takes a smaller count as a new run, and writes once 5 s later', async () => {
		const writes: unknown[] = [];
		const total = new TqdpContribution({
			load: async () => ({ total: 100, lastSent: 10 }),
			save: async (v) => void writes.push(v)
		});
		total.recordUploads(12);
		await total.load();
		expect(total.total).toBe(102);
		total.recordUploads(12);
		total.recordUploads(3.7);
		expect(total.total).toBe(105);
		total.recordUploads(-4);
		expect(total.total).toBe(105);
		await vi.advanceTimersByTimeAsync(5000);
		expect(writes).toEqual([{ total: 105, lastSent: 0 }]);
	});
});
