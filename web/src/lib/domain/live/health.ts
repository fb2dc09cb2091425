/** What the capture indicator and the health notice show, from the status and the decoder's counters. */
export const CONNECTED_WITHIN_MS = 5000;
export const NO_TRAFFIC_MS = 20000;
export const UNRECOGNIZED_MS = 30000;

export type CaptureStateName = 'off' | 'waiting' | 'connected' | 'error';
export type CaptureHealth = 'ok' | 'noTraffic' | 'unrecognized';

export interface MisreadTracker {
	at: number;
	messages: number;
	events: number;
	misread: boolean;
}

/** Many messages with almost no game events over 30 s means the decoder no longer understands the game. */
export function updateMisread(
	tracker: MisreadTracker | null,
	messages: unknown,
	events: unknown,
	now: number
): MisreadTracker | null {
	if (typeof events !== 'number' || !Number.isFinite(events)) return tracker;
	const m = typeof messages === 'number' && Number.isFinite(messages) ? messages : 0;
	if (!tracker || m < tracker.messages || events < tracker.events)
		return { at: now, messages: m, events, misread: false };
	if (now - tracker.at < UNRECOGNIZED_MS) return tracker;
	const more = m - tracker.messages;
	return { at: now, messages: m, events, misread: more >= 500 && events - tracker.events < more * 0.01 };
}

export interface HealthInput {
	capturing: boolean;
	startedAt: number | null;
	lastPacketAt: number | null;
	decodedAt: number;
	misread: MisreadTracker | null;
	now: number;
}

export function captureHealth(h: HealthInput): CaptureHealth {
	if (!h.capturing || h.startedAt === null) return 'ok';
	if (h.now - Math.max(h.lastPacketAt ?? 0, h.startedAt) > NO_TRAFFIC_MS) return 'noTraffic';
	if (h.lastPacketAt === null) return 'ok';
	if (h.misread?.misread || h.now - Math.max(h.decodedAt || 0, h.startedAt) > UNRECOGNIZED_MS) return 'unrecognized';
	return 'ok';
}

export function captureState(s: {
	supported: boolean;
	error: unknown;
	capturing: boolean;
	lastPacketAt: number | null;
	now: number;
}): CaptureStateName {
	if (!s.supported) return 'off';
	if (s.error) return 'error';
	if (s.capturing)
		return s.lastPacketAt !== null && s.now - s.lastPacketAt <= CONNECTED_WITHIN_MS ? 'connected' : 'waiting';
	return 'off';
}
