/** The fake program's local store for unit tests: its commands called directly, without the message round trip. */
import type { LocalStoreInvoke } from '$lib/platform/storage/local-store';
import { ShellError } from '../shell-error';
import { FakeShell, ShellFailure } from './fake-shell';

/** An `invoke` of the fake's local store commands, with a record of the calls. */
export function fakeLocalStore(fake = new FakeShell()) {
	const calls: { command: string; args: Record<string, unknown> }[] = [];
	const invoke: LocalStoreInvoke = async <T>(command: string, args: Record<string, unknown> = {}) => {
		calls.push({ command, args });
		const script = fake.scripts.get(command);
		try {
			const value = typeof script === 'function' ? await script(args, { id: 0, command, args }) : script;
			if (value instanceof ShellFailure) throw ShellError.fromReply(value.error);
			return (value ?? null) as T;
		} catch (error) {
			throw error instanceof ShellFailure ? ShellError.fromReply(error.error) : error;
		}
	};
	const writes = () =>
		calls
			.filter((c) => c.command === 'local_store_write')
			.map((c) => (c.args.entries as { key: string }[]).map((e) => e.key));
	return { fake, invoke, calls, writes, stored: (key: string) => fake.localStore.getItem(key) };
}
