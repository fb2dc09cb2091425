/** The user's choice about crash reports, kept on the device. Off until the user turns it on. */
import { loadValue, saveValue } from '$lib/platform/storage/device';
import { choiceEnabled } from './scrub';

export const ERROR_REPORTS_KEY = 'tq-manager:error-reports';

class ErrorReportsChoice {
	enabled = $state(false);
	#loading: Promise<boolean> | null = null;

	/** Reads the stored choice once; later calls give the same promise. */
	load(): Promise<boolean> {
		this.#loading ??= loadValue(ERROR_REPORTS_KEY).then((stored) => {
			this.enabled = choiceEnabled(stored);
			return this.enabled;
		});
		return this.#loading;
	}

	async setEnabled(value: boolean): Promise<void> {
		await this.load();
		this.enabled = value;
		await saveValue(ERROR_REPORTS_KEY, { enabled: value });
	}
}

export const errorReportsChoice = new ErrorReportsChoice();
