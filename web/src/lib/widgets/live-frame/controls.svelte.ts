/** The session bar's controls: the Live session's start, pause, end and reset, with the notices of an end. */
import { liveCapture } from '$lib/domain/live';
import { liveSessions, sessionStats } from '$lib/domain/live/sessions';
import type { EndNotice, SessionControls } from './session-controls';

export const sessionControls: SessionControls & { hydrate(): Promise<void> } = {
	get status() {
		return liveSessions.status;
	},
	get busy() {
		return liveSessions.busy;
	},
	hydrate: () => liveSessions.hydrate(),
	start: () => liveSessions.start(),
	pause: () => liveSessions.pause(),
	async end(): Promise<EndNotice | null> {
		if (!liveSessions.active) return null;
		if (await liveSessions.end()) return null;
		if (liveSessions.active) return null;
		const reason = liveSessions.skipped;
		if (reason === 'short')
			return {
				title: 'live.sessions.notSaved',
				body: 'live.sessions.short',
				params: { minutes: liveCapture.synced.saveFilters.minMinutes }
			};
		if (reason) return { title: 'live.sessions.notSaved', body: `live.sessions.${reason}` };
		return { title: 'live.sessions.emptyNotSaved', body: 'live.sessions.emptyBody' };
	},
	async reset() {
		// The capture drops its fights, loot and meters first: a snapshot taken before it did still lists the
		// fight in progress, and the new segment would count that fight's kills as play after the reset.
		try {
			await liveCapture.resetTables();
		} finally {
			sessionStats.reset();
		}
	}
};
