import { describe, expect, it } from 'vitest';
import { captureIndicator, captureTooltip } from './capture-status';
import type { CaptureStatusSource } from '$lib/platform/slots';

const base: CaptureStatusSource = {
	supported: true,
	capturing: true,
	error: null,
	lastPacketAt: 10_000,
	device: 'eth0',
	packets: 12345,
	privateMode: false,
	tqdpSent: 7
};
const texts = {
	t: (key: string, params?: Record<string, unknown>) => (params ? `${key}${JSON.stringify(params)}` : key),
	grouped: (n: number) => n.toLocaleString('en-US')
};

describe('footer capture status', () => {
	it.each([
		['unsupported', { supported: false }, 15_000, 'off'],
		['an error wins over capturing', { error: { message: 'x' } }, 15_000, 'error'],
		['a packet within 5 s', {}, 15_000, 'connected'],
		['no packet for over 5 s', {}, 15_001, 'waiting'],
		['no packet yet', { lastPacketAt: null }, 15_000, 'waiting'],
		['stopped', { capturing: false }, 15_000, 'off']
	] as const)('%s', (_, change, now, expected) => {
		expect(captureIndicator({ ...base, ...change }, now)).toBe(expected);
	});

	it('is off without a capture source', () => expect(captureIndicator(undefined, 0)).toBe('off'));

	it('tells what it knows in its tooltip', () => {
		expect(captureTooltip(base, false, texts)).toBe('header.footer.desktopOnly');
		expect(captureTooltip({ ...base, error: { message: 'No device', detail: 'eth0 vanished' } }, true, texts)).toBe(
			'No device\neth0 vanished'
		);
		expect(captureTooltip({ ...base, capturing: false }, true, texts)).toBe('header.footer.offHint');
		expect(captureTooltip(base, true, texts)).toBe(
			'header.footer.captureInfo{"device":"eth0","packets":"12,345"} · header.footer.tqdpSent{"count":7}'
		);
		expect(captureTooltip({ ...base, privateMode: true, device: null }, true, texts)).toBe(
			'header.footer.captureInfo{"device":"—","packets":"12,345"}'
		);
	});
});
