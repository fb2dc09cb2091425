/** Feeds the frame's capture indicator from the live-capture store. */
import { afterFirstRoute } from '$lib/app/shell/first-paint';
import { t } from '$lib/platform/i18n/translate.svelte';
import { shellSlots, type CaptureStatusSource } from '$lib/platform/slots';
import { captureErrorKey } from '$lib/domain/live/errors';
import { liveCapture, tqdpContribution } from '$lib/domain/live';

const source: CaptureStatusSource = {
	get supported() {
		return liveCapture.supported;
	},
	get capturing() {
		return liveCapture.capturing;
	},
	get error() {
		const error = liveCapture.error;
		return error ? { message: t(captureErrorKey(error.code)), detail: error.detail || null } : null;
	},
	get lastPacketAt() {
		return liveCapture.lastPacketAt;
	},
	get now() {
		return liveCapture.now;
	},
	get device() {
		return liveCapture.device;
	},
	get packets() {
		return liveCapture.packets;
	},
	get privateMode() {
		return liveCapture.settings.privateMode;
	},
	get tqdpSent() {
		return tqdpContribution.total;
	},
	startBackgroundWork() {
		void tqdpContribution.load();
		void liveCapture.init();
		// Its code loads once the first route has shown.
		void afterFirstRoute(() => import('$lib/app/background'))
			.then((m) => m.startBackgroundWork())
			.catch((error) => console.error('Starting the background work failed:', error));
	}
};

shellSlots.captureStatus = source;
