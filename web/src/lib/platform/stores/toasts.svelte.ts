/** Short notices at the bottom end of the window: at most four at a time, each gone after its time to live. */

/** "accent" stands out, for news the user asked for (a price alert that fired, a saved record). */
export type ToastTone = 'info' | 'accent';

export interface Toast {
	id: number;
	title: string;
	body: string;
	tone: ToastTone;
	ttl: number;
}

export interface ToastOptions {
	title: string;
	body?: string;
	tone?: ToastTone;
	/** Milliseconds until it goes by itself; 0 keeps it until dismissed. */
	ttl?: number;
}

export const MAX_TOASTS = 4;

export class Toasts {
	items = $state<Toast[]>([]);
	#nextId = 1;
	#timers = new Map<number, ReturnType<typeof setTimeout>>();

	show({ title, body = '', tone = 'info', ttl = 8000 }: ToastOptions): number {
		const id = this.#nextId++;
		const next = [...this.items, { id, title, body, tone, ttl }];
		for (const dropped of next.slice(0, Math.max(0, next.length - MAX_TOASTS))) this.#clearTimer(dropped.id);
		this.items = next.slice(-MAX_TOASTS);
		if (ttl > 0)
			this.#timers.set(
				id,
				setTimeout(() => this.dismiss(id), ttl)
			);
		return id;
	}

	dismiss(id: number): void {
		this.#clearTimer(id);
		this.items = this.items.filter((t) => t.id !== id);
	}

	#clearTimer(id: number) {
		const timer = this.#timers.get(id);
		if (timer !== undefined) clearTimeout(timer);
		this.#timers.delete(id);
	}
}

export const toasts = new Toasts();
