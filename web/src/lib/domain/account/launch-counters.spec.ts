import { describe, expect, it } from 'vitest';
import { readCounters, readTabCounters } from './launch-counters';

describe('reading launch counters', () => {
	it.each([
		['nothing', null, { made: {}, have: {} }],
		['a list', [{ made: { a: 1 } }], { made: {}, have: {} }],
		['the kept form', { made: { a: 2, b: 0, c: -1, d: '3' }, have: { a: 1.5 } }, { made: { a: 2 }, have: { a: 1.5 } }],
		['the kept form with one side', { made: { a: 2 } }, { made: { a: 2 }, have: {} }],
		['the kept form with a side that is a list', { made: [4], have: 'x' }, { made: {}, have: {} }],
		[
			"the server's entries",
			{ 'made/a': 3, 'have/a': 1, 'have/b': 0, 'sold/a': 2, '/a': 1, made: undefined },
			{ made: {}, have: {} }
		],
		[
			"the server's entries alone",
			{ 'made/a': 3, 'have/a': 1, 'have/b': 0, 'sold/a': 2, '/a': 1, 'made/x/y': 2 },
			{ made: { a: 3, 'x/y': 2 }, have: { a: 1 } }
		]
	])('reads %s', (_, value, counters) => expect(readCounters(value)).toEqual(counters));

	it("refuses a tab copy that is not a map, and reads each launch's counters of one that is", () => {
		expect(() => readTabCounters([1])).toThrow();
		expect(readTabCounters(undefined)).toEqual({});
		expect(readTabCounters({ l1: { made: { a: 1 } }, l2: 'bad' })).toEqual({
			l1: { made: { a: 1 }, have: {} },
			l2: { made: {}, have: {} }
		});
	});
});
