import { describe, expect, it } from 'vitest';
import { resetDevice, type ResetSteps } from './reset-device';
import { SETTINGS_TABS, tabOfSection } from './tabs';

describe('the settings page', () => {
	it('opens the tab a section names and ignores other values', () => {
		expect(SETTINGS_TABS.map((tab) => tab.id)).toEqual([
			'general',
			'market',
			'menu',
			'characters',
			'saved',
			'live',
			'alerts',
			'account',
			'data',
			'about'
		]);
		expect(['live', 'account', 'Live', 'nothing', '', null].map(tabOfSection)).toEqual([
			'live',
			'account',
			null,
			null,
			null,
			null
		]);
	});

	function steps(off: { usage: boolean; reports: boolean }, failAt?: keyof ResetSteps) {
		const done: string[] = [];
		const step = (name: keyof ResetSteps, value?: unknown) => async () => {
			if (name === failAt) throw new Error(`${name} failed`);
			done.push(name);
			return value;
		};
		const all: ResetSteps = {
			flush: step('flush') as ResetSteps['flush'],
			clearTab: () => void done.push('clearTab'),
			usageEventsOff: step('usageEventsOff', off.usage) as ResetSteps['usageEventsOff'],
			errorReportsOff: step('errorReportsOff', off.reports) as ResetSteps['errorReportsOff'],
			removeDeviceKeys: step('removeDeviceKeys') as ResetSteps['removeDeviceKeys'],
			clearPendingRecords: step('clearPendingRecords') as ResetSteps['clearPendingRecords'],
			keepUsageEventsOff: step('keepUsageEventsOff'),
			keepErrorReportsOff: step('keepErrorReportsOff'),
			reload: () => void done.push('reload')
		};
		return { all, done };
	}

	it.each([
		[{ usage: true, reports: true }, ['keepUsageEventsOff', 'keepErrorReportsOff']],
		[{ usage: false, reports: false }, []],
		[{ usage: true, reports: false }, ['keepUsageEventsOff']]
	])('resets with %o and writes back only the choices that were off', async (off, keptOff) => {
		const { all, done } = steps(off);
		await resetDevice(all);
		expect(done).toEqual([
			'flush',
			'clearTab',
			'usageEventsOff',
			'errorReportsOff',
			'removeDeviceKeys',
			'clearPendingRecords',
			...keptOff,
			'reload'
		]);
	});

	it('stops without reloading when a step fails', async () => {
		const { all, done } = steps({ usage: true, reports: true }, 'removeDeviceKeys');
		await expect(resetDevice(all)).rejects.toThrow('removeDeviceKeys failed');
		expect(done).not.toContain('reload');
		expect(done).not.toContain('keepUsageEventsOff');
	});
});
