/** What the shared saving note needs of the account data source; null when the build has no account. */
import { dataSource } from '$lib/domain/account/cloud';
import type { SavingState } from '$lib/ui/saving-note';

export function dataSourceSaving(): { readonly current: SavingState | null } {
	return {
		get current() {
			return dataSource
				? {
						started: dataSource.started,
						serverReachable: dataSource.reachable !== false,
						sessionExpired: dataSource.expired,
						signedIn: dataSource.signedIn
					}
				: null;
		}
	};
}
