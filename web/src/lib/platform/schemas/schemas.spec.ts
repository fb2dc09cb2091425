import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import {
	anyObject,
	lenientObject,
	listOfValid,
	orNull,
	plainObject,
	plainObjectHaving,
	plainObjectWith,
	readOr,
	readOrNull
} from '.';

describe('the shared pieces of outside shapes', () => {
	it.each([
		[{}, true, true],
		[{ a: 1 }, true, true],
		[[], false, true],
		[null, false, false],
		[undefined, false, false],
		['text', false, false],
		[3, false, false]
	])('tells objects apart: %j', (value, plain, any) => {
		expect(v.is(plainObject, value)).toBe(plain);
		expect(v.is(anyObject, value)).toBe(any);
	});

	it('reads the entries of a plain object, leaves its other keys out and refuses arrays', () => {
		const schema = plainObjectWith({ n: v.number() });
		expect(readOrNull(schema, { n: 1, other: 'x' })).toEqual({ n: 1 });
		expect(readOrNull(schema, Object.assign([], { n: 1 }))).toBeNull();
		expect(readOrNull(schema, { n: '1' })).toBeNull();
	});

	it('keeps a plain object whole when its entries check out', () => {
		const schema = plainObjectHaving({ n: v.number() });
		const row = { other: 'x', n: 1 };
		expect(v.parse(schema, row)).toBe(row);
		expect(v.is(schema, { n: '1' })).toBe(false);
		expect(v.is(schema, {})).toBe(false);
		expect(v.is(schema, Object.assign([], { n: 1 }))).toBe(false);
	});

	it('gives a lenient record its defaults for a missing, a wrong and a partly wrong value, nested too', () => {
		const inner = lenientObject({ on: v.fallback(v.boolean(), true), n: v.fallback(v.number(), 2) });
		const outer = lenientObject({ inner });
		expect(v.parse(outer, {})).toEqual({ inner: { on: true, n: 2 } });
		expect(v.parse(outer, { inner: 'x' })).toEqual({ inner: { on: true, n: 2 } });
		expect(v.parse(outer, { inner: { on: false, n: 'no', stray: 1 } })).toEqual({ inner: { on: false, n: 2 } });
		expect(v.parse(outer, null)).toEqual({ inner: { on: true, n: 2 } });
		expect(v.parse(lenientObject({ n: v.fallback(v.number(), 0) }, plainObject), [5])).toEqual({ n: 0 });
	});

	it('keeps the items of a list that read, in order', () => {
		expect(v.parse(listOfValid(v.number()), [1, 'a', null, 2, 3])).toEqual([1, 2, 3]);
		expect(readOrNull(listOfValid(v.number()), { 0: 1 })).toBeNull();
	});

	it('falls back on null or on the value given', () => {
		expect(v.parse(v.object({ n: orNull(v.number()) }), {})).toEqual({ n: null });
		expect(v.parse(v.object({ n: orNull(v.number()) }), { n: 'x' })).toEqual({ n: null });
		expect(readOr(v.number(), 'x', -1)).toBe(-1);
		expect(readOr(v.number(), 4, -1)).toBe(4);
	});
});
