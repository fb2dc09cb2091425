/**
 * The price alerts' schedule settings, kept with the account: the intervals the settings page offers (the
 * store reads a kept interval with `intervalHours`) and the last run that some window claimed.
 */
import * as v from 'valibot';
import { readOrNull } from '$lib/platform/schemas';
export const INTERVAL_CHOICES = [4, 6, 8, 12, 24, 48, 72, 168] as const;

/** The last run of the alerts: when, and by which tab or window. */
const lastRunSchema = v.object({ at: v.pipe(v.number(), v.gtValue(0)), writerId: v.string() });
export type LastRun = v.InferOutput<typeof lastRunSchema>;

export const normalizeLastRun = (value: unknown): LastRun | null => readOrNull(lastRunSchema, value);
