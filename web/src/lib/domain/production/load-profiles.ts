/** Named load profiles: a bag, mount, shoes and food kept under a name, at most ten of them. */
import * as v from 'valibot';
import { readOrNull } from '$lib/platform/schemas';
import type { LoadSlots } from './max-load';

export const MAX_LOAD_PROFILES = 10;
export const PROFILE_NAME_MAX = 40;

const PROFILE_ID = /^[A-Za-z0-9_-]{1,40}$/;
const BASE_ID = /^[A-Z0-9_]{1,80}$/;
const SLOT_KEYS = ['bag', 'mount', 'shoes', 'food'] as const;

const whole = (low: number, high: number) => v.pipe(v.number(), v.integer(), v.minValue(low), v.maxValue(high));

/** A stored slot: empty (null) or a valid slot item; anything else spoils the profile. */
const slotSchema = v.nullable(
	v.object({
		baseId: v.pipe(v.string(), v.regex(BASE_ID)),
		tier: whole(1, 8),
		enchant: whole(0, 4),
		quality: whole(1, 5)
	})
);

const loadProfileSchema = v.object({
	id: v.pipe(v.string(), v.regex(PROFILE_ID)),
	name: v.pipe(
		v.string(),
		v.transform((name) => cleanName(name)),
		v.nonEmpty()
	),
	slots: v.object({ bag: slotSchema, mount: slotSchema, shoes: slotSchema, food: slotSchema })
});
export type LoadProfile = v.InferOutput<typeof loadProfileSchema>;

/**
 * The stored profile list: a value that is not a list cannot be read (throws, so the setting falls back and
 * says so); entries that fail the checks are dropped, the first of a repeated id is kept, ten at most.
 */
export function readLoadProfiles(value: unknown): LoadProfile[] {
	if (!Array.isArray(value)) throw new TypeError('the load profiles are not a list');
	const out: LoadProfile[] = [];
	const ids = new Set<string>();
	for (const entry of value) {
		if (out.length >= MAX_LOAD_PROFILES) break;
		const profile = readOrNull(loadProfileSchema, entry);
		if (!profile || ids.has(profile.id)) continue;
		ids.add(profile.id);
		out.push(profile);
	}
	return out;
}

/** A typed name as stored: trimmed and cut to 40 characters. */
export const cleanName = (name: string) => name.trim().slice(0, PROFILE_NAME_MAX).trim();

/** The form two names are compared in: trimmed, cut, without accents, in lower case. */
export const nameKey = (name: string) => cleanName(name).normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

export const sameName = (a: string, b: string) => nameKey(a) === nameKey(b);

export function nameTaken(profiles: readonly LoadProfile[], name: string, exceptId?: string | null): boolean {
	const key = nameKey(name);
	return key !== '' && profiles.some((p) => p.id !== exceptId && nameKey(p.name) === key);
}

/** "Profile {n}" with n = the number of profiles + 1, raised until the name is free. */
export function defaultProfileName(
	profiles: readonly LoadProfile[],
	pattern: (n: number) => string = (n) => `Profile ${n}`
): string {
	for (let n = profiles.length + 1; ; n++) {
		const name = pattern(n);
		if (!nameTaken(profiles, name)) return name;
	}
}

/** "ml", the time in base 36, "_" and five random base-36 characters. */
export function newProfileId(now: number = Date.now(), random: () => number = Math.random): string {
	let tail = '';
	for (let i = 0; i < 5; i++) tail += Math.floor(random() * 36).toString(36);
	return `ml${Math.max(0, Math.floor(now)).toString(36)}_${tail}`;
}

export const sameSlots = (a: LoadSlots, b: LoadSlots) =>
	SLOT_KEYS.every((k) => {
		const x = a[k];
		const y = b[k];
		if (!x || !y) return x === y;
		return x.baseId === y.baseId && x.tier === y.tier && x.enchant === y.enchant && x.quality === y.quality;
	});

/** The profile a page's choice names: "profile" the first one, "profile:" and an id that one, else none. */
export function profileOfChoice(profiles: readonly LoadProfile[], choice: string): LoadProfile | null {
	if (choice === 'profile') return profiles[0] ?? null;
	if (choice.startsWith('profile:')) return profiles.find((p) => p.id === choice.slice('profile:'.length)) ?? null;
	return null;
}
