/** Files the page hands to the user: the save dialog on the desktop, a download in a browser. */
import { isDesktop, saveTextFile } from '$lib/platform/bridge';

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
