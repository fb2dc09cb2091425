/** Whether the first-run setup dialog is open; done once closed, which is kept on the device. */
import { loadValue, saveValue } from '$lib/platform/storage';

export const ONBOARDING_KEY = 'tq-manager:onboarding';

export function isSetupDone(saved: unknown): boolean {
	if (!saved || typeof saved !== 'object') return false;
	const version = (saved as { version?: unknown }).version;
	return typeof version === 'number' && version >= 1;
}

export class Onboarding {
	open = $state(false);
	#loading: Promise<void> | null = null;
	#reopened = false;

	load(): Promise<void> {
		this.#loading ??= loadValue(ONBOARDING_KEY, null).then((saved) => {
			if (!isSetupDone(saved) && !this.#reopened) this.open = true;
		});
		return this.#loading;
	}

	reopen(): void {
		this.#reopened = true;
		this.open = true;
	}

	close(): Promise<unknown> {
		this.open = false;
		return saveValue(ONBOARDING_KEY, { version: 1 });
	}
}

export const onboarding = new Onboarding();
