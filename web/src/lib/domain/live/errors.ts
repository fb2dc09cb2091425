/** Capture failures: the native side's error codes, read from command failures and channel errors. */
import { ShellError } from '$lib/platform/bridge/shell-error';

export const CAPTURE_ERROR_KEYS = {
	'capture-permission': 'live.errors.capturePermission',
	'npcap-missing': 'live.errors.npcapMissing',
	'no-network-device': 'live.errors.noNetworkDevice',
	'capture-failed': 'live.errors.captureFailed',
	'recording-failed': 'live.errors.recordingFailed',
	'worker-stopped': 'live.errors.workerStopped',
	'already-running': 'live.errors.alreadyRunning',
	'no-answer': 'live.errors.noAnswer',
	'internal-error': 'live.errors.internalError',
	// Not a native code: the page's name for a stop whose run summary could not be written.
	'summary-not-saved': 'live.errors.summaryNotSaved'
} as const;

export type CaptureCode = keyof typeof CAPTURE_ERROR_KEYS;

export interface CaptureFailure {
	code: CaptureCode | null;
	detail: string;
}

export function isCaptureCode(value: unknown): value is CaptureCode {
	return typeof value === 'string' && Object.hasOwn(CAPTURE_ERROR_KEYS, value);
}

/** The message key that explains a code; unknown codes and none share one sentence. */
export function captureErrorKey(code: string | null | undefined): string {
	return isCaptureCode(code) ? CAPTURE_ERROR_KEYS[code] : 'live.errors.unknown';
}

/**
 * A command's failure or a channel error object ({code, message}) keeps its code only when it is a capture
 * code; a command failure with another code is told whole ("no-reply: …"), as the one text it reads as.
 */
export function parseCaptureFailure(failure: unknown): CaptureFailure {
	if (failure instanceof ShellError) {
		return isCaptureCode(failure.code)
			? { code: failure.code, detail: failure.message }
			: { code: null, detail: failure.text };
	}
	if (failure !== null && typeof failure === 'object' && !(failure instanceof Error)) {
		const { code, message } = failure as { code?: unknown; message?: unknown };
		return {
			code: isCaptureCode(code) ? code : null,
			detail: message === undefined || message === null ? '' : String(message)
		};
	}
	const text =
		failure instanceof Error ? failure.message : failure === undefined || failure === null ? '' : String(failure);
	return { code: null, detail: text };
}

/** The texts of a stop that ended the run but could not write its summary (a full disk, a read-only folder). */
const SUMMARY_WRITE_FAILURE = /^Cannot (write|create|pick a free file name in) /;

/** A failed stop: a summary that could not be written is told as such, with the system's text. */
export function parseStopFailure(failure: unknown): CaptureFailure {
	const parsed = parseCaptureFailure(failure);
	if (parsed.code === null && SUMMARY_WRITE_FAILURE.test(parsed.detail))
		return { ...parsed, code: 'summary-not-saved' };
	return parsed;
}
