import { afterEach, describe, expect, it, vi } from 'vitest';
import { exportFileName } from '$lib/platform/formats/time';

const shell = vi.hoisted(() => ({ desktop: false }));
vi.mock('$lib/platform/bridge', () => ({
	get isDesktop() {
		return shell.desktop;
	},
	saveTextFile: async () => true
}));

/** The module as it loads inside the desktop shell or in a browser. */
async function fileExport(desktop: boolean) {
	shell.desktop = desktop;
	vi.resetModules();
	return import('./file-export');
}

const TABLE = '\uFEFFPlayer,Value\r\nÉlodie,5';

afterEach(() => {
	vi.unstubAllGlobals();
	vi.useRealTimers();
});

describe('exporting a CSV table', () => {
	it('copies it on the desktop, without the byte-order mark', async () => {
		const writeText = vi.fn(async () => {});
		vi.stubGlobal('navigator', { clipboard: { writeText } });
		const { canDownload, exportCsv } = await fileExport(true);
		expect(canDownload).toBe(false);
		expect(await exportCsv('tq-manager-loot-2026-01-05-0907.csv', TABLE)).toBe('copied');
		expect(writeText).toHaveBeenCalledWith('Player,Value\r\nÉlodie,5');
	});

	it('downloads it in a browser as a UTF-8 CSV file that begins with the byte-order mark', async () => {
		vi.useFakeTimers();
		const links: Record<string, unknown>[] = [];
		const blobs: Blob[] = [];
		vi.stubGlobal('document', {
			createElement: () => {
				const link = {
					clicked: false,
					removed: false,
					click: () => (link.clicked = true),
					remove: () => (link.removed = true)
				};
				links.push(link);
				return link;
			},
			body: { append: () => {} }
		});
		const revoke = vi.fn();
		vi.stubGlobal('URL', {
			createObjectURL: (blob: Blob) => (blobs.push(blob), 'blob:table'),
			revokeObjectURL: revoke
		});
		const { canDownload, exportCsv } = await fileExport(false);
		expect(canDownload).toBe(true);
		const name = exportFileName('dungeons', 'csv', new Date(2026, 0, 5, 9, 7));
		expect(name).toBe('tq-manager-dungeons-2026-01-05-0907.csv');
		// A table without the mark gets it too.
		for (const text of [TABLE, TABLE.slice(1)]) expect(await exportCsv(name, text)).toBe('downloaded');
		expect(links.map((l) => [l.download, l.rel, l.href, l.clicked, l.removed])).toEqual([
			[name, 'noopener', 'blob:table', true, true],
			[name, 'noopener', 'blob:table', true, true]
		]);
		for (const blob of blobs) {
			expect(blob.type).toBe('text/csv;charset=utf-8');
			const bytes = new Uint8Array(await blob.arrayBuffer());
			expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
			expect(new TextDecoder().decode(bytes)).toBe('Player,Value\r\nÉlodie,5');
		}
		expect(revoke).not.toHaveBeenCalled();
		vi.advanceTimersByTime(1000);
		expect(revoke).toHaveBeenCalledTimes(2);
	});
});
