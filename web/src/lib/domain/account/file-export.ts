/** Files the page hands to the user: the save dialog or the clipboard on the desktop, a download in a browser. */
import { isDesktop, saveTextFile } from '$lib/platform/bridge';

/** Outside the desktop shell, files are handed to the browser as downloads. */
export const canDownload = !isDesktop;

const BYTE_ORDER_MARK = '\uFEFF';

function download(name: string, text: string, type: string) {
	const url = URL.createObjectURL(new Blob([text], { type }));
	const link = document.createElement('a');
	link.href = url;
	link.download = name;
	link.rel = 'noopener';
	document.body.append(link);
	link.click();
	link.remove();
	setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export async function saveJsonFile(name: string, text: string): Promise<'saved' | 'cancelled' | 'downloaded'> {
	if (isDesktop) return (await saveTextFile(name, text)) ? 'saved' : 'cancelled';
	download(name, text, 'application/json');
	return 'downloaded';
}

/**
 * A CSV table: on the desktop onto the clipboard, without the byte-order mark (a pasted table would show
 * it); in a browser a download that begins with it, so that a spreadsheet reads the accents as UTF-8.
 */
export async function exportCsv(name: string, text: string): Promise<'copied' | 'downloaded'> {
	const bare = text.startsWith(BYTE_ORDER_MARK) ? text.slice(BYTE_ORDER_MARK.length) : text;
	if (isDesktop) {
		await navigator.clipboard.writeText(bare);
		return 'copied';
	}
	download(name, BYTE_ORDER_MARK + bare, 'text/csv;charset=utf-8');
	return 'downloaded';
}
