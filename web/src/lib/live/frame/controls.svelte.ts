/**
 * The session bar's controls over the capture itself: start or resume it, pause it, stop it, reset its
 * tables.
 */
import { liveCapture } from '../index';
import type { EndNotice, SessionControls, SessionStatus } from './session-controls';

class CaptureControls implements SessionControls {
	paused = $state(false);
	busy = $state(false);
	hydrate?: () => Promise<void>;

	get status(): SessionStatus {
		if (!liveCapture.capturing) return 'idle';
		return this.paused ? 'paused' : 'running';
	}

	async #run<T>(work: () => Promise<T>): Promise<T | undefined> {
		if (this.busy) return undefined;
		this.busy = true;
		try {
			return await work();
		} finally {
			this.busy = false;
		}
	}

	start() {
		return this.#run(async () => {
			if (liveCapture.capturing) {
				if (await liveCapture.setPaused(false)) this.paused = false;
			} else {
				this.paused = false;
				await liveCapture.start();
			}
		});
	}

	pause() {
		return this.#run(async () => {
			if (await liveCapture.setPaused(true)) this.paused = true;
		});
	}

	async end(): Promise<EndNotice | null> {
		await this.#run(async () => {
			await liveCapture.stop();
			this.paused = false;
		});
		return null;
	}

	reset() {
		return this.#run(() => liveCapture.resetTables());
	}
}

export const sessionControls = new CaptureControls();
