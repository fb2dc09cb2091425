/**
 * The damaged files that the program moved aside at this start ("settings.json.corrupt-…"): the user is told
 * once per file, so that nothing disappears without a word. A reload of the page in the same run does not
 * tell again.
 */
export const SET_ASIDE_TOLD_KEY = 'tq-manager/set-aside-told';

export interface SetAsideFile {
	/** The name the damaged file has now. */
	file: string;
	/** The name it had. */
	original: string;
}

export interface SetAsidePorts {
	/** `list_set_aside_files` of the program. */
	list(): Promise<unknown>;
	/** The run's storage, where the files already told are noted. */
	run: Pick<Storage, 'getItem' | 'setItem'> | undefined;
	tell(file: SetAsideFile): void;
}

function readFiles(answer: unknown): SetAsideFile[] {
	if (!Array.isArray(answer)) return [];
	return answer.filter(
		(row): row is SetAsideFile =>
			!!row && typeof row.file === 'string' && row.file !== '' && typeof row.original === 'string'
	);
}

function toldBefore(run: SetAsidePorts['run']): Set<string> {
	try {
		const stored = JSON.parse(run?.getItem(SET_ASIDE_TOLD_KEY) ?? '[]');
		return new Set(Array.isArray(stored) ? stored.filter((f): f is string => typeof f === 'string') : []);
	} catch {
		return new Set();
	}
}

/** Tells each file set aside at this start that this run has not told yet; answers the files told. */
export async function tellSetAsideFiles(ports: SetAsidePorts): Promise<SetAsideFile[]> {
	let files: SetAsideFile[];
	try {
		files = readFiles(await ports.list());
	} catch (error) {
		console.error('Listing the damaged files that were set aside failed:', error);
		return [];
	}
	const told = toldBefore(ports.run);
	const fresh = files.filter((f) => !told.has(f.file));
	for (const file of fresh) {
		ports.tell(file);
		told.add(file.file);
	}
	if (fresh.length > 0) {
		try {
			ports.run?.setItem(SET_ASIDE_TOLD_KEY, JSON.stringify([...told]));
		} catch {
			// A run that cannot note it may tell again after a reload; nothing is lost.
		}
	}
	return fresh;
}
