import { describe, expect, it } from 'vitest';
import { requestPath } from './path';

describe('request paths', () => {
	it.each([
		[['prices', 'T4_PLANKS@1'], '/prices/T4_PLANKS%401'],
		[['players', '../admin'], '/players/..%2Fadmin'],
		[['players', 'a/b?c#d'], '/players/a%2Fb%3Fc%23d'],
		[['guild', 'Überall Ünd'], '/guild/%C3%9Cberall%20%C3%9Cnd'],
		[['live', 'sessions', 42], '/live/sessions/42']
	])('encodes %j as %s', (segments, expected) => {
		expect(requestPath(...segments)).toBe(expected);
	});

	it.each(['.', '..'])('refuses the dot segment %j, which would walk the path even when encoded', (segment) => {
		expect(() => requestPath('players', segment)).toThrow(`Not a path segment: "${segment}"`);
	});

	it('keeps outside text inside its segment of a full address', () => {
		const url = new URL('https://api.example' + requestPath('players', '../../x?admin=1'));
		expect(url.pathname).toBe('/players/..%2F..%2Fx%3Fadmin%3D1');
		expect(url.search).toBe('');
	});
});
