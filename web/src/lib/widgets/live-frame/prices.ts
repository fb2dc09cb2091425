/** The price source line of the live pages, as parts: catalogue keys and texts. */
export type SourcePart = { key: string; params?: Record<string, unknown> } | { text: string };

export function priceSourceParts(input: {
	cities: readonly string[];
	royal: readonly string[];
	days: number;
}): SourcePart[] {
	const allRoyal =
		input.royal.length > 0 &&
		input.royal.every((city) => input.cities.includes(city)) &&
		input.cities.length === input.royal.length;
	return [
		{ key: 'live.frame.estimation' },
		allRoyal ? { key: 'live.frame.royalCities' } : { text: input.cities.join(', ') },
		{ key: 'live.frame.days', params: { d: input.days } }
	];
}
