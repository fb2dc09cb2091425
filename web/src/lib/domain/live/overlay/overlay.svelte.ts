/**
 * The stream overlay's page side: its saved configuration, the native overlay server's state, and the
 * publishing of the live view to that server (at most one publish per 400 ms, always the latest text).
 */
import {
	defaultOverlayConfig,
	manualGearValue,
	normaliseOverlayConfig,
	sameConfig,
	type OverlayConfig
} from './config';
import { ShellError } from '$lib/platform/bridge/shell-error';

export const PUBLISH_DELAY_MS = 400;

export type ServerError = 'port-in-use' | 'io-error' | 'too-large';
export interface ServerState {
	state: 'off' | 'starting' | 'on' | 'error';
	port: number;
	url: string | null;
	error: ServerError | null;
}

export interface OverlayPorts {
	desktop: boolean;
	call: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
	/** The stored configuration, or undefined when none is stored. */
	loadSetting: () => Promise<unknown>;
	/** Stores the configuration; null removes the setting. Throws when it was not kept. */
	saveSetting: (value: OverlayConfig | null) => Promise<void> | void;
	/** Calls back when the stored configuration changed elsewhere (another window or device). */
	watchSetting?: (listener: (value: unknown) => void) => () => void;
	/** The overlay switch and port kept with the live settings. */
	liveSettings: () => { overlayEnabled: boolean; overlayPort: number };
	updateLiveSettings: (partial: { overlayEnabled?: boolean; overlayPort?: number }) => Promise<void>;
	initLive: () => Promise<void>;
	/** The current live view as JSON text. */
	viewText: () => string;
	/** Loads the overlay texts (and whatever else the view needs) once, when publishing starts. */
	prepare: () => Promise<void>;
	setTimer: (run: () => void, ms: number) => unknown;
}

const SERVER_ERRORS: readonly ServerError[] = ['port-in-use', 'io-error', 'too-large'];

/** The error code of a failed server command when it is one the view explains; any other failure is io-error. */
export function serverErrorOf(error: unknown): ServerError {
	const code = error instanceof ShellError ? error.code : null;
	return SERVER_ERRORS.find((known) => known === code) ?? 'io-error';
}

export class LiveOverlay {
	saved = $state.raw<OverlayConfig>(defaultOverlayConfig());
	override = $state.raw<OverlayConfig | null>(null);
	server = $state.raw<ServerState>({ state: 'off', port: 4777, url: null, error: null });
	readonly #ports: OverlayPorts;
	#machinery = false;
	#pending = false;
	#lastSent: string | null = null;
	#startSeq = 0;
	#watching = false;

	constructor(ports: OverlayPorts) {
		this.#ports = ports;
	}

	get config(): OverlayConfig {
		return this.override ?? this.saved;
	}

	async load(): Promise<void> {
		if (!this.#watching && this.#ports.watchSetting) {
			this.#watching = true;
			this.#ports.watchSetting((value) => (this.saved = normaliseOverlayConfig(value)));
		}
		try {
			this.saved = normaliseOverlayConfig(await this.#ports.loadSetting());
		} catch (error) {
			console.error('Loading the overlay settings failed:', error);
			this.saved = defaultOverlayConfig();
		}
	}

	async setConfig(config: OverlayConfig): Promise<void> {
		this.override = null;
		const next = normaliseOverlayConfig(config);
		this.saved = next;
		try {
			await this.#ports.saveSetting(sameConfig(next, defaultOverlayConfig()) ? null : next);
		} catch (error) {
			// The account kept what it had: show that again rather than a configuration nobody stored.
			console.error('Saving the overlay settings failed:', error);
			await this.load();
		}
	}

	preview(config: OverlayConfig): void {
		this.override = normaliseOverlayConfig(config);
	}

	reset(): Promise<void> {
		return this.setConfig(defaultOverlayConfig());
	}

	setManualGear(value: number): Promise<void> {
		const base = this.saved;
		return this.setConfig({ ...base, stats: { ...base.stats, manualGear: manualGearValue(value) } });
	}

	async restore(): Promise<void> {
		this.#startMachinery();
		await Promise.all([this.load(), this.#ports.initLive()]);
		const { overlayEnabled, overlayPort } = this.#ports.liveSettings();
		if (this.#ports.desktop && overlayEnabled && this.server.state === 'off')
			await this.#start('overlay_start', overlayPort);
	}

	async setEnabled(on: boolean): Promise<void> {
		this.#startMachinery();
		await this.#ports.updateLiveSettings({ overlayEnabled: on });
		if (!this.#ports.desktop) return;
		if (on) await this.#start('overlay_start', this.#ports.liveSettings().overlayPort);
		else await this.#stop();
	}

	async setPort(port: number): Promise<void> {
		await this.#ports.updateLiveSettings({ overlayPort: port });
		if (this.#ports.desktop && this.server.state !== 'off')
			await this.#start('overlay_start', this.#ports.liveSettings().overlayPort);
	}

	async renewLink(): Promise<void> {
		if (this.#ports.desktop && this.server.state === 'on')
			await this.#start('overlay_renew_link', this.#ports.liveSettings().overlayPort);
	}

	/** Tells the machinery that the live view may have changed; a publish follows within 400 ms. */
	viewChanged(): void {
		if (!this.#machinery || this.server.state !== 'on' || this.#pending) return;
		this.#pending = true;
		this.#ports.setTimer(() => void this.#publish(), PUBLISH_DELAY_MS);
	}

	#startMachinery() {
		if (this.#machinery) return;
		this.#machinery = true;
		this.#ports.prepare().catch((error) => console.error('Loading the overlay texts failed:', error));
	}

	async #publish(): Promise<void> {
		this.#pending = false;
		if (this.server.state !== 'on') return;
		const text = this.#ports.viewText();
		if (text === this.#lastSent) return;
		try {
			await this.#ports.call('overlay_publish', { view: text });
			this.#lastSent = text;
		} catch (error) {
			console.error('Sending the view to the OBS overlay failed:', error);
		}
	}

	async #start(command: 'overlay_start' | 'overlay_renew_link', port: number): Promise<void> {
		const seq = ++this.#startSeq;
		this.server = { state: 'starting', port, url: this.server.url, error: null };
		try {
			const answer = (await this.#ports.call(command, { port })) as { port?: unknown; url?: unknown } | null;
			if (!answer || typeof answer !== 'object' || typeof answer.port !== 'number' || typeof answer.url !== 'string')
				throw new Error('unexpected answer');
			if (seq !== this.#startSeq) return;
			this.#lastSent = null;
			this.server = { state: 'on', port: answer.port, url: answer.url, error: null };
			this.viewChanged();
		} catch (error) {
			if (seq !== this.#startSeq) return;
			this.server = { state: 'error', port, url: null, error: serverErrorOf(error) };
		}
	}

	async #stop(): Promise<void> {
		++this.#startSeq;
		try {
			await this.#ports.call('overlay_stop');
		} catch (error) {
			console.error('Stopping the OBS overlay failed:', error);
		}
		this.server = { state: 'off', port: this.server.port, url: null, error: null };
	}
}
