/** The steps of the first-run setup and what the capture step tells each platform. */
import { ShellError, failureText } from '$lib/platform/bridge/shell-error';

export type SetupStep = 'language' | 'region' | 'character' | 'pages' | 'capture';
export type Platform = 'windows' | 'mac' | 'linux' | 'other';
export type AccessState = 'idle' | 'installing' | 'done' | 'blocked' | 'cancelled' | 'failed';

export function setupSteps(withCapture: boolean): SetupStep[] {
	const steps: SetupStep[] = ['language', 'region', 'character', 'pages'];
	return withCapture ? [...steps, 'capture'] : steps;
}

export function platformOf(userAgent: string): Platform {
	const ua = userAgent.toLowerCase();
	if (ua.includes('windows')) return 'windows';
	if (ua.includes('mac')) return 'mac';
	if (ua.includes('linux') && !ua.includes('android')) return 'linux';
	return 'other';
}

/** Where the package installs the capture helper: what the command names until the program tells its path. */
export const INSTALLED_CAPTURE_HELPER = '/usr/lib/tq-manager/tq-capture-helper';

/** The terminal command that lets the capture `helper` capture; a path with unusual characters is quoted for the shell. */
export function captureGrantCommand(helper: string): string {
	const path = /^[\w./+-]+$/.test(helper) ? helper : `'${helper.replaceAll("'", `'\\''`)}'`;
	return `sudo setcap cap_net_raw=ep ${path}`;
}

/** The state a failed capture-access request leaves. */
export function accessFailure(error: unknown): { state: AccessState; error: string } {
	const code = error instanceof ShellError && error.message === '' ? error.code : null;
	if (code === 'background-blocked') return { state: 'blocked', error: '' };
	if (code === 'cancelled') return { state: 'cancelled', error: '' };
	return { state: 'failed', error: failureText(error) };
}

/** A group's switch is on when every page of it is visible. */
export const groupVisible = (ids: readonly string[], visible: (id: string) => boolean) =>
	ids.length > 0 && ids.every(visible);
