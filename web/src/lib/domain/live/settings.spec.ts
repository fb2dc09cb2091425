import { describe, expect, it } from 'vitest';
import { LOCAL_DEFAULTS, normaliseLocal, normaliseSynced } from './settings';

describe('the device-local live settings as kept', () => {
	it.each([
		['nothing', undefined, {}],
		['a text', 'on', {}],
		['an empty device', { device: '' }, {}],
		['a device', { device: 'eth0' }, { device: 'eth0' }],
		['settings of the wrong kind', { autoStart: 'yes', record: 1, privateMode: null }, {}],
		[
			'turned settings',
			{ autoStart: false, record: true, hideOtherNames: true },
			{ autoStart: false, record: true, hideOtherNames: true }
		],
		['a port too low', { overlayPort: 80 }, {}],
		['a port too high', { overlayPort: 65536 }, {}],
		['a port with a fraction', { overlayPort: 5000.5 }, {}],
		['a port in text', { overlayPort: '5000' }, {}],
		['the edge ports', { overlayPort: 1024 }, { overlayPort: 1024 }],
		['the top port', { overlayPort: 65535 }, { overlayPort: 65535 }]
	])('reads %s', (_, raw, changed) => {
		expect(normaliseLocal(raw)).toEqual({ ...LOCAL_DEFAULTS, ...changed });
	});

	it('keeps only the settings it knows', () => {
		expect(Object.keys(normaliseLocal({ stray: 1, autoStart: false })).sort()).toEqual(
			Object.keys(LOCAL_DEFAULTS).sort()
		);
	});

	it('has the defaults of a fresh device', () => {
		expect(LOCAL_DEFAULTS).toEqual({
			autoStart: true,
			device: null,
			record: false,
			privateMode: true,
			followZoneOnMap: true,
			hideOtherNames: false,
			overlayEnabled: false,
			overlayPort: 4777
		});
	});
});

describe('the synced price window', () => {
	it.each([
		[{ days: 14 }, 14],
		[{ days: 21 }, 21],
		[{ days: 30 }, 7],
		[{ days: '14' }, 7],
		[null, 7],
		['14', 7]
	])('reads %j as %i days', (raw, days) => expect(normaliseSynced('prices', raw)).toEqual({ days }));
});
