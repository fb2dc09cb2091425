/**
 * "Reset all data": everything this program keeps on the device and in the tab is erased, except the
 * user's "no" to usage events and error reports, which survives so that a reset never turns them on.
 */
export interface ResetSteps {
	flush(): Promise<void>;
	clearTab(): void;
	usageEventsOff(): Promise<boolean>;
	errorReportsOff(): Promise<boolean>;
	removeDeviceKeys(): Promise<void>;
	clearPendingRecords(): Promise<void>;
	keepUsageEventsOff(): Promise<unknown>;
	keepErrorReportsOff(): Promise<unknown>;
	reload(): void;
}

export async function resetDevice(steps: ResetSteps): Promise<void> {
	await steps.flush();
	steps.clearTab();
	const [usageOff, reportsOff] = await Promise.all([steps.usageEventsOff(), steps.errorReportsOff()]);
	await steps.removeDeviceKeys();
	await steps.clearPendingRecords();
	if (usageOff) await steps.keepUsageEventsOff();
	if (reportsOff) await steps.keepErrorReportsOff();
	steps.reload();
}
