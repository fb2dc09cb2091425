// See https://svelte.dev/docs/kit/types#app.d.ts
declare global {
	/** The program's version, from package.json (set by the build). */
	const __TQ_VERSION__: string;
	namespace App {
		interface Error {
			message: string;
			code?: string;
		}
	}
}

export {};
