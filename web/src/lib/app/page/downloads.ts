/** The desktop program's download targets and the choice of the visitor's own. */
import { DOWNLOAD_ORIGIN } from '$lib/platform/build-settings';

export const DOWNLOAD_TARGETS = [
	{ id: 'windows', label: 'Windows', suffix: '_x64-setup.exe' },
	{ id: 'macos-arm64', label: 'macOS (Apple silicon)', suffix: '_aarch64.dmg' },
	{ id: 'macos-x64', label: 'macOS (Intel)', suffix: '_x64.dmg' },
	{ id: 'linux', label: 'Linux (.deb)', suffix: '_amd64.deb' }
] as const;

export type DownloadTargetId = (typeof DOWNLOAD_TARGETS)[number]['id'];

const EXECUTABLE = 'tq-manager';

export function downloadUrl(origin: string, target: DownloadTargetId): string {
	const suffix = DOWNLOAD_TARGETS.find((t) => t.id === target)!.suffix;
	return `${origin.replace(/\/+$/, '')}/download/${EXECUTABLE}${suffix}`;
}

export function defaultDownloadUrl(target: DownloadTargetId): string {
	return downloadUrl(DOWNLOAD_ORIGIN, target);
}

/** Phones and tablets get the Windows build (to take home); Macs by architecture; Linux and ChromeOS the .deb. */
export function chooseDownloadTarget(client: {
	platform?: string;
	userAgent?: string;
	architecture?: string;
}): DownloadTargetId {
	const text = `${client.platform ?? ''} ${client.userAgent ?? ''}`.toLowerCase();
	if (/android|iphone|ipad/.test(text)) return 'windows';
	if (text.includes('mac')) return (client.architecture ?? '').toLowerCase() === 'x86' ? 'macos-x64' : 'macos-arm64';
	if (/linux|x11|cros/.test(text)) return 'linux';
	return 'windows';
}

interface HighEntropyHints {
	getHighEntropyValues?: (hints: string[]) => Promise<{ architecture?: string; platform?: string }>;
	platform?: string;
}

/** The first choice from the platform and user agent, then again once client hints report the architecture. */
export function detectDownloadTarget(onChoice: (target: DownloadTargetId) => void) {
	const nav = navigator as Navigator & { userAgentData?: HighEntropyHints };
	const platform = nav.userAgentData?.platform || nav.platform;
	onChoice(chooseDownloadTarget({ platform, userAgent: nav.userAgent }));
	nav.userAgentData?.getHighEntropyValues?.(['architecture']).then(
		(hints) => onChoice(chooseDownloadTarget({ platform, userAgent: nav.userAgent, architecture: hints.architecture })),
		() => {}
	);
}
