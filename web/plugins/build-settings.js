/**
 * The outside addresses that the page and the program both name come from one file: the program's build
 * settings (src/build-settings.example.json, or the file named by TQ_BUILD_SETTINGS, as the native build's
 * -DTQ_BUILD_SETTINGS does). The program's content security policy and HTTP scope are made from the same
 * values, so the page never asks an address that the program refuses. The page reads them as its VITE_*
 * settings; one of those set apart in the environment would make the two disagree, so it stops the build.
 */
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

/** The page setting of each shared host of the build settings file's "hosts". */
export const SHARED_HOSTS = {
	marketEurope: 'VITE_MARKET_DATA_HOST_EUROPE',
	marketWest: 'VITE_MARKET_DATA_HOST_AMERICA',
	marketEast: 'VITE_MARKET_DATA_HOST_ASIA',
	itemRender: 'VITE_ITEM_RENDER_ORIGIN',
	makerApi: 'VITE_ACCOUNT_API_ORIGIN',
	makerErrors: 'VITE_CRASH_REPORT_HOST',
	makerStats: 'VITE_ANALYTICS_ORIGIN',
	makerSite: 'VITE_WEBSITE_ORIGIN',
	gameInfoEurope: 'VITE_GAME_INFO_HOST_EUROPE',
	gameInfoWest: 'VITE_GAME_INFO_HOST_AMERICAS',
	gameInfoEast: 'VITE_GAME_INFO_HOST_ASIA',
	releaseRepo: 'VITE_RELEASE_REPO',
	releaseApi: 'VITE_RELEASE_API'
};

/**
 * The build settings file the page reads: TQ_BUILD_SETTINGS, else the project's example file.
 * @param {Record<string, string | undefined>} env
 */
export function buildSettingsPath(env = process.env) {
	const named = env.TQ_BUILD_SETTINGS?.trim();
	return named ? resolve(named) : fileURLToPath(new URL('../../src/build-settings.example.json', import.meta.url));
}

/**
 * The page settings of a build settings document; throws with the file's name when a shared host is missing.
 * @param {string} text
 * @param {string} path
 * @returns {Record<string, string>}
 */
export function pageSettingsOf(text, path) {
	let hosts;
	try {
		hosts = JSON.parse(text)?.hosts;
	} catch (error) {
		throw new Error(`build settings ${path}: not JSON (${error.message})`, { cause: error });
	}
	/** @type {Record<string, string>} */
	const out = {};
	for (const [key, name] of Object.entries(SHARED_HOSTS)) {
		const value = hosts?.[key];
		if (typeof value !== 'string') throw new Error(`build settings ${path}: hosts.${key} is missing or not a text`);
		out[name] = value.trim().replace(/\/+$/, '');
	}
	return out;
}

/**
 * Puts the shared hosts of the build settings file into the environment the page build reads its VITE_*
 * settings from. A shared setting already in the environment with another value is refused.
 * @param {Record<string, string | undefined>} env
 * @returns {string} the file read
 */
export function applyBuildSettings(env = process.env) {
	const path = buildSettingsPath(env);
	const settings = pageSettingsOf(readFileSync(path, 'utf8'), path);
	for (const [name, value] of Object.entries(settings)) {
		const set = env[name];
		if (set !== undefined && set.trim().replace(/\/+$/, '') !== value)
			throw new Error(
				`${name} is shared with the program: set it in the build settings file (${path}), not in the environment`
			);
		env[name] = value;
	}
	return path;
}
