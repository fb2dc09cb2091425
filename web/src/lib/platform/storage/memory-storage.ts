/** A session storage kept in memory, with an optional size limit: the tab store's stand-in in tests. */
export function memoryStorage(limit = Infinity) {
	const map = new Map<string, string>();
	return {
		map,
		get length() {
			return map.size;
		},
		key: (i: number) => [...map.keys()][i] ?? null,
		getItem: (key: string) => map.get(key) ?? null,
		setItem(key: string, value: string) {
			const size = [...map].reduce((n, [k, v]) => n + (k === key ? 0 : k.length + v.length), 0);
			if (size + key.length + value.length > limit) throw new DOMException('full', 'QuotaExceededError');
			map.set(key, value);
		},
		removeItem: (key: string) => void map.delete(key)
	};
}
