/** Whether the sign-in dialog is open: the header's control and the settings page open the same one. */
import { loadNamespaces, localeStore } from '$lib/platform/i18n/translate.svelte';

class SignInDialogState {
	open = $state(false);
	/** Set once the dialog's code is on the page (the header's control mounts it). */
	mounted = $state(false);

	async show(): Promise<void> {
		await loadNamespaces(localeStore.locale, ['account']).catch((error) =>
			console.error('Loading the account messages failed:', error)
		);
		this.open = true;
	}
}

export const signInDialog = new SignInDialogState();

/** The two letters of a name's badge: its first two letters in upper case, "MC" for an empty name. */
export function initialsOf(name: string): string {
	const letters = [...name.trim()].slice(0, 2).join('');
	return letters ? letters.toLocaleUpperCase() : 'MC';
}
