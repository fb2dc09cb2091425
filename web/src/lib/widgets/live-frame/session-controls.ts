/** What the session bar drives: the Live session's state and its four actions. */
export type SessionStatus = 'idle' | 'running' | 'paused';

export interface SessionControls {
	readonly status: SessionStatus;
	readonly busy: boolean;
	start(): Promise<unknown>;
	pause(): Promise<unknown>;
	/** Ends the session; answers the notice to show when nothing was saved, or null. */
	end(): Promise<EndNotice | null>;
	/** Resets the session's totals and every live table (after the user confirmed). */
	reset(): Promise<unknown>;
}

/** Why an ended session left no record, as catalogue keys and their parameters. */
export interface EndNotice {
	title: string;
	body: string;
	params?: Record<string, unknown>;
}
