/**
 * The interface language and the market region follow the account: a value picked here is written to the
 * account, a value that arrives from the account is adopted, and an account that has none takes this
 * device's. Only while the account's settings are kept on the server.
 */
import type { Setting } from './settings.svelte';

export interface SyncedChoice {
	key: string;
	setting: Setting<string | null>;
	/** This device's current valid value, or null. */
	current(): string | null;
	adopt(value: string): void;
	/** Calls back with each value the user picks; gives the unsubscribe. */
	onPick(listener: (value: string) => void): () => void;
}

export interface ChoiceSync {
	/** One run (once per account epoch): load, adopt the account's value or send the device's up. */
	run(): Promise<void>;
}

export function choiceSync(
	choices: SyncedChoice[],
	serverMode: () => boolean,
	log = (m: string, e: unknown) => console.error(m, e)
): ChoiceSync {
	let subscribed = false;
	const fail = (choice: SyncedChoice) => (error: unknown) =>
		log(`Syncing the ${choice.key} with the account failed:`, error);

	const subscribe = () => {
		subscribed = true;
		for (const choice of choices) {
			choice.onPick((value) => {
				if (serverMode()) choice.setting.set(value).catch(fail(choice));
			});
			choice.setting.onChange(({ value, source }) => {
				if (source === 'server' && serverMode() && value !== null && value !== choice.current()) choice.adopt(value);
			});
		}
	};

	return {
		async run() {
			if (!serverMode()) return;
			if (!subscribed) subscribe();
			await Promise.all(
				choices.map(async (choice) => {
					try {
						await choice.setting.load();
						const stored = choice.setting.value;
						if (stored !== null) {
							if (stored !== choice.current()) choice.adopt(stored);
						} else {
							const mine = choice.current();
							if (mine !== null) await choice.setting.set(mine);
						}
					} catch (error) {
						fail(choice)(error);
					}
				})
			);
		}
	};
}
