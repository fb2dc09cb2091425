import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { applyBuildSettings, buildSettingsPath, pageSettingsOf, SHARED_HOSTS } from './build-settings.js';

const example = buildSettingsPath({});
const exampleText = readFileSync(example, 'utf8');

function settingsFile(hosts: Record<string, string>): string {
	const path = join(mkdtempSync(join(tmpdir(), 'tq-settings-')), 'settings.json');
	const json = JSON.parse(exampleText);
	writeFileSync(path, JSON.stringify({ ...json, hosts: { ...json.hosts, ...hosts } }));
	return path;
}

describe('the build settings shared with the program', () => {
	it('gives the page every shared host of the program, the market regions among them', () => {
		const settings = pageSettingsOf(exampleText, example);
		const hosts = JSON.parse(exampleText).hosts;
		expect(Object.keys(settings).sort()).toEqual(Object.values(SHARED_HOSTS).sort());
		expect(settings.VITE_MARKET_DATA_HOST_EUROPE).toBe(hosts.marketEurope);
		expect(settings.VITE_MARKET_DATA_HOST_AMERICA).toBe(hosts.marketWest);
		expect(settings.VITE_MARKET_DATA_HOST_ASIA).toBe(hosts.marketEast);
	});

	it('reads the file TQ_BUILD_SETTINGS names into the environment, an empty host turning its service off', () => {
		const path = settingsFile({ marketEurope: 'https://prices.test/', marketWest: '' });
		const env: Record<string, string | undefined> = { TQ_BUILD_SETTINGS: path };
		expect(applyBuildSettings(env)).toBe(path);
		expect(env.VITE_MARKET_DATA_HOST_EUROPE).toBe('https://prices.test');
		expect(env.VITE_MARKET_DATA_HOST_AMERICA).toBe('');
		// Read again (the configuration is read more than once in one run): the same values stand.
		expect(() => applyBuildSettings(env)).not.toThrow();
	});

	it('refuses a shared setting given apart in the environment, and a file without a shared host', () => {
		const path = settingsFile({ marketEurope: 'https://prices.test' });
		expect(() =>
			applyBuildSettings({ TQ_BUILD_SETTINGS: path, VITE_MARKET_DATA_HOST_EUROPE: 'https://elsewhere.test' })
		).toThrow(/VITE_MARKET_DATA_HOST_EUROPE is shared with the program/);
		expect(() => pageSettingsOf('{"hosts":{}}', 'x.json')).toThrow('build settings x.json: hosts.marketEurope');
		expect(() => pageSettingsOf('{', 'x.json')).toThrow(/build settings x.json: not JSON/);
	});
});
