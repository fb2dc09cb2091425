/**
 * Fills the frame's places with the page's services. Each entry loads its module on first use, so the
 * services cost the first paint nothing.
 */
import { shellSlots } from '$lib/shell/slots';

shellSlots.installPageErrorLog = async (sink) => {
	const { installPageErrorLog } = await import('$lib/errors/page-error-log');
	installPageErrorLog({ target: window, console, send: (level, line) => sink(level, line) });
};
