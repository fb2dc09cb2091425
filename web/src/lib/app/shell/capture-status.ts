/** The footer's capture indicator: its state and tooltip from what the live capture reports. */
import type { CaptureStatusSource } from '$lib/platform/slots';

export type CaptureIndicator = 'off' | 'waiting' | 'connected' | 'error';

export const CONNECTED_WITHIN_MS = 5000;

export function captureIndicator(source: CaptureStatusSource | undefined, now: number): CaptureIndicator {
	if (!source?.supported) return 'off';
	if (source.error) return 'error';
	if (source.capturing) {
		return source.lastPacketAt !== null && now - source.lastPacketAt <= CONNECTED_WITHIN_MS ? 'connected' : 'waiting';
	}
	return 'off';
}

export interface CaptureTooltipTexts {
	t: (key: string, params?: Record<string, unknown>) => string;
	grouped: (value: number) => string;
}

export function captureTooltip(
	source: CaptureStatusSource | undefined,
	desktop: boolean,
	{ t, grouped }: CaptureTooltipTexts
): string {
	if (!desktop) return t('header.footer.desktopOnly');
	if (source?.error)
		return source.error.detail ? `${source.error.message}\n${source.error.detail}` : source.error.message;
	if (!source?.capturing) return t('header.footer.offHint');
	let text = t('header.footer.captureInfo', { device: source.device || '—', packets: grouped(source.packets) });
	if (!source.privateMode) text += ' · ' + t('header.footer.tqdpSent', { count: source.tqdpSent });
	return text;
}
