/**
 * The price alerts' schedule settings, kept with the account: whether alerts run, how often (4 hours to a
 * week) and the last run that some window claimed. The alert store and the settings page share them.
 */
import * as v from 'valibot';
import { readOrNull } from '$lib/platform/schemas';
export const INTERVAL_CHOICES = [4, 6, 8, 12, 24, 48, 72, 168] as const;
export const DEFAULT_INTERVAL_HOURS = 4;

/** Whole hours within 4..168; empty or not a number reads as 4. */
export function normalizeIntervalHours(value: unknown): number {
	const hours =
		typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
	if (!Number.isFinite(hours)) return DEFAULT_INTERVAL_HOURS;
	return Math.min(168, Math.max(4, Math.round(hours)));
}

/** The last run of the alerts: when, and by which tab or window. */
const lastRunSchema = v.object({ at: v.pipe(v.number(), v.gtValue(0)), writerId: v.string() });
export type LastRun = v.InferOutput<typeof lastRunSchema>;

export const normalizeLastRun = (value: unknown): LastRun | null => readOrNull(lastRunSchema, value);
