/**
 * Anonymous statistics of the desktop program: at most one usage event per kind and UTC day to the maker's
 * API, and named analytics events to the statistics server. Both carry a random installation id and
 * nothing about the account, characters or data, both are off until the user turns them on, and a failed
 * send is never retried in a loop.
 */
import * as v from 'valibot';
import { anyObject, lenientObject, orNull } from '$lib/platform/schemas';

export const TELEMETRY_KEY = 'tq-manager:telemetry';
export const USAGE_EVENTS = ['app_open', 'live_started', 'live_captured'] as const;
export type UsageEvent = (typeof USAGE_EVENTS)[number];
export const RETRY_AFTER_FAILURE_MS = 300000;
export const SEND_TIMEOUT_MS = 10000;

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const UTC_DATE = /^\d{4}-\d{2}-\d{2}$/;

export const utcDate = (ms: number) => new Date(ms).toISOString().slice(0, 10);

const utcDay = v.pipe(v.string(), v.regex(UTC_DATE));

/** The stored record as read: only an explicit true turns the events on; a day sent that does not read is not kept. */
const telemetryRecordSchema = lenientObject({
	installId: orNull(v.pipe(v.string(), v.regex(UUID_V4))),
	enabled: v.fallback(v.boolean(), false),
	sent: v.fallback(
		v.pipe(
			anyObject,
			v.transform((raw) => {
				const sent: Partial<Record<UsageEvent, string>> = {};
				for (const event of USAGE_EVENTS) {
					const day = raw[event];
					if (v.is(utcDay, day)) sent[event] = day;
				}
				return sent;
			})
		),
		() => ({})
	)
});
export type TelemetryRecord = v.InferOutput<typeof telemetryRecordSchema>;

export const normalizeRecord = (stored: unknown): TelemetryRecord => v.parse(telemetryRecordSchema, stored);

export function platformOf(userAgent: string): 'windows' | 'macos' | 'linux' | null {
	if (/windows/i.test(userAgent)) return 'windows';
	if (userAgent.includes('Mac')) return 'macos';
	if (userAgent.includes('Linux') && !userAgent.includes('Android')) return 'linux';
	return null;
}

export interface TelemetryDeps {
	eligible: () => boolean;
	load: () => Promise<unknown>;
	save: (record: TelemetryRecord) => Promise<unknown>;
	/** The maker's API base; '' turns usage events off. */
	apiBase: string;
	post: (url: string, body: string) => Promise<{ status: number }>;
	userAgent: () => string;
	randomUUID: () => string;
	version: string;
	channel: string;
}

export function createTelemetry(deps: TelemetryDeps) {
	let record: TelemetryRecord = normalizeRecord(undefined);
	let loading: Promise<TelemetryRecord> | null = null;
	const underWay = new Set<UsageEvent>();
	const lastFailure = new Map<UsageEvent, number>();

	const load = () => {
		loading ??= deps.load().then(
			(stored) => (record = normalizeRecord(stored)),
			() => record
		);
		return loading;
	};

	async function installId(): Promise<string> {
		if (!record.installId) {
			record = { ...record, installId: deps.randomUUID() };
			await deps.save(record);
		}
		return record.installId!;
	}

	return {
		get enabled() {
			return record.enabled;
		},
		load,
		async setEnabled(value: boolean) {
			await load();
			record = { ...record, enabled: value };
			await deps.save(record);
		},
		/** The installation id for analytics: created on first need, null when not eligible or switched off. */
		async analyticsId(): Promise<string | null> {
			if (!deps.eligible()) return null;
			await load();
			if (!record.enabled) return null;
			return installId();
		},
		/** Gives whether a message was sent. */
		async record(event: string, time = Date.now()): Promise<boolean> {
			if (!deps.eligible()) return false;
			await load();
			const kind = event as UsageEvent;
			if (!USAGE_EVENTS.includes(kind) || !record.enabled || !deps.apiBase) return false;
			const day = utcDate(time);
			if (record.sent[kind] === day || underWay.has(kind)) return false;
			const failed = lastFailure.get(kind);
			if (failed !== undefined && time - failed < RETRY_AFTER_FAILURE_MS) return false;
			underWay.add(kind);
			try {
				const platform = platformOf(deps.userAgent());
				if (!platform) throw new Error('Unknown platform');
				const message = {
					installId: await installId(),
					event: kind,
					version: deps.version,
					platform,
					channel: deps.channel
				};
				const answer = await deps.post(`${deps.apiBase}/telemetry`, JSON.stringify(message));
				if (answer.status < 200 || answer.status > 299) throw new Error(`HTTP ${answer.status}`);
				record = { ...record, sent: { ...record.sent, [kind]: day } };
				await deps.save(record);
				return true;
			} catch {
				lastFailure.set(kind, time);
				return false;
			} finally {
				underWay.delete(kind);
			}
		}
	};
}
