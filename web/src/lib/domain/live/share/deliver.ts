/**
 * Delivery of a share picture: onto the clipboard when it takes images, else through the desktop's save
 * dialog. A cancelled dialog is not a failure.
 */
export type DeliveryResult = 'copied' | 'saved' | 'cancelled' | 'failed';

export interface DeliveryPorts {
	/** Writes the PNG to the clipboard; false when the clipboard cannot take images. */
	copy(png: Blob): Promise<boolean>;
	/** Asks the desktop to save the PNG; false when the user cancelled. */
	save(fileName: string, png: Blob): Promise<boolean>;
	recordAnalytics?(event: string, data: Record<string, unknown>): void;
}

export async function deliverImage(
	render: () => Promise<Blob>,
	fileName: string,
	layout: string,
	ports: DeliveryPorts
): Promise<DeliveryResult> {
	try {
		const png = await render();
		let result: DeliveryResult;
		if (await ports.copy(png).catch(() => false)) result = 'copied';
		else result = (await ports.save(fileName, png)) ? 'saved' : 'cancelled';
		if (result !== 'cancelled') ports.recordAnalytics?.('share_image', { kind: layout });
		return result;
	} catch (error) {
		console.error('The share picture could not be made:', error);
		return 'failed';
	}
}

/** The page's clipboard, when it can take a PNG. */
export async function copyToClipboard(png: Blob): Promise<boolean> {
	if (typeof ClipboardItem === 'undefined' || !navigator.clipboard?.write) return false;
	if (typeof ClipboardItem.supports === 'function' && !ClipboardItem.supports('image/png')) return false;
	await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
	return true;
}
