export { STORAGE_KEYS, KEY_PREFIX, isDeviceKey, backupKeyOf, parseBackupKey, type StorageKey } from './keys';
export {
	loadValue,
	restoreValue,
	saveValue,
	removeValue,
	listKeys,
	removeAppKeys,
	removeObsoleteKeys,
	removeRecordDatabase,
	keepUnreadable
} from './device';
export {
	onUnreadable,
	onSavedAgain,
	reportUnreadable,
	reportUnsaved,
	reportSaved,
	type StorageWarning
} from './warnings';
export { debounce, flushPendingSaves, installFlushTriggers, CLOSE_FLUSH_CAP_MS, type Debounced } from './flush';
export { panelStore, type PanelKey } from './panels.svelte';
