/** Big tables stay JSON text until first read, and are parsed once. */

/** A function that parses the text on its first call, keeps the result and drops the text. */
export function lazyTable<T>(source: string | T): () => T {
	let text: string | null = typeof source === 'string' ? source : null;
	let value: T | undefined = typeof source === 'string' ? undefined : source;
	return () => {
		if (text !== null) {
			value = JSON.parse(text) as T;
			text = null;
		}
		return value as T;
	};
}

/** A value computed once from a source on first call. */
export function derived<S, T>(source: () => S, transform: (value: S) => T): () => T {
	let done = false;
	let value: T;
	return () => {
		if (!done) {
			value = transform(source());
			done = true;
		}
		return value;
	};
}
