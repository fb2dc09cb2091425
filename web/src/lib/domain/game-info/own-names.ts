/**
 * The quick look-ups of the player profile: the names of the user's own characters, each once whatever its
 * case, in the order the characters are listed. Names too short to search are left out.
 */
export function ownLookupNames(characters: readonly { name: string }[]): string[] {
	const seen = new Set<string>();
	const names: string[] = [];
	for (const character of characters) {
		const name = character.name.trim();
		const key = name.toLowerCase();
		if (name.length < 2 || seen.has(key)) continue;
		seen.add(key);
		names.push(name);
	}
	return names;
}
