import { describe, expect, it } from 'vitest';
import { ownLookupNames } from './own-names';

describe('quick look-ups of the own characters', () => {
	it('lists each searchable name once, whatever its case, in the listed order', () => {
		expect(
			ownLookupNames([{ name: ' Aria ' }, { name: 'bram' }, { name: 'ARIA' }, { name: 'X' }, { name: 'Bram' }])
		).toEqual(['Aria', 'bram']);
	});
});
