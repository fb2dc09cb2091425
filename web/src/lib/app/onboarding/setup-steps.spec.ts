import { describe, expect, it } from 'vitest';
import { ShellError } from '$lib/platform/bridge/shell-error';
import { accessFailure, captureGrantCommand, groupVisible, platformOf, setupSteps } from './setup-steps';
import { playerLookup, readPlayers } from './player-lookup';

describe('the first-run setup', () => {
	it('has four steps outside the desktop program and the capture test inside it', () => {
		expect(setupSteps(false)).toEqual(['language', 'region', 'character', 'pages']);
		expect(setupSteps(true).at(-1)).toBe('capture');
	});

	it.each([
		['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
		['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5)', 'mac'],
		['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
		['Mozilla/5.0 (Linux; Android 14; Pixel 8)', 'other'],
		['', 'other']
	])('tells the platform of %s', (agent, platform) => {
		expect(platformOf(agent)).toBe(platform);
	});

	it.each([
		[new ShellError('cancelled', ''), { state: 'cancelled', error: '' }],
		[new ShellError('background-blocked', ''), { state: 'blocked', error: '' }],
		[new ShellError('unsupported-platform', ''), { state: 'failed', error: 'unsupported-platform' }],
		[new ShellError('internal-error', 'cancelled'), { state: 'failed', error: 'internal-error: cancelled' }],
		[new ShellError(null, 'cancelled'), { state: 'failed', error: 'cancelled' }],
		[
			new Error('Capture access is only available in the desktop app.'),
			{ state: 'failed', error: 'Capture access is only available in the desktop app.' }
		]
	])('reads the capture-access refusal %s', (error, expected) => {
		expect(accessFailure(error)).toEqual(expected);
	});

	it.each([
		['/usr/lib/tq-manager/tq-capture-helper', 'sudo setcap cap_net_raw=ep /usr/lib/tq-manager/tq-capture-helper'],
		[
			'/home/ann/my build/lib/tq-manager/tq-capture-helper',
			"sudo setcap cap_net_raw=ep '/home/ann/my build/lib/tq-manager/tq-capture-helper'"
		],
		["/opt/it's/tq-capture-helper", "sudo setcap cap_net_raw=ep '/opt/it'\\''s/tq-capture-helper'"],
		['/tmp/$(reboot)', "sudo setcap cap_net_raw=ep '/tmp/$(reboot)'"]
	])('names the capture helper %s in the capture grant, safe to paste', (helper, command) => {
		expect(captureGrantCommand(helper)).toBe(command);
	});

	it('switches a page group on only when all of its pages show', () => {
		const shown = new Set(['a', 'b']);
		expect([
			groupVisible(['a', 'b'], (id) => shown.has(id)),
			groupVisible(['a', 'c'], (id) => shown.has(id)),
			groupVisible([], () => true)
		]).toEqual([true, false, false]);
	});

	it('searches players only from two characters, keeping twelve named results', async () => {
		const asked: string[] = [];
		const lookup = playerLookup(
			() => 'asia',
			async (url) => {
				asked.push(url);
				return {
					players: [
						{ Id: 'x', Name: '' },
						...Array.from({ length: 20 }, (_, i) => ({
							Id: `p${i}`,
							Name: ` P${i} `,
							GuildName: 'G',
							KillFame: i * 1000
						}))
					]
				};
			}
		);
		expect(await lookup.search(' a ')).toEqual([]);
		expect(asked).toEqual([]);
		const found = await lookup.search('Al ex');
		expect(asked).toEqual(['/__gi/asia/api/gameinfo/search?q=Al%20ex']);
		expect(found).toHaveLength(12);
		expect(found[0]).toEqual({ id: 'p0', name: 'P0', guild: 'G', killFame: 0 });
		expect(readPlayers({ players: 'none' })).toEqual([]);
	});
});
