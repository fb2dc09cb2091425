/** Named load profiles: a bag, mount, shoes and food kept under a name, at most ten of them. */
import type { LoadSlots, SlotItem } from './max-load';

export const MAX_LOAD_PROFILES = 10;
export const PROFILE_NAME_MAX = 40;

export interface LoadProfile {
	id: string;
	name: string;
	slots: LoadSlots;
}

const PROFILE_ID = /^[A-Za-z0-9_-]{1,40}$/;
const BASE_ID = /^[A-Z0-9_]{1,80}$/;
const SLOT_KEYS = ['bag', 'mount', 'shoes', 'food'] as const;

const whole = (v: unknown, low: number, high: number): v is number =>
	Number.isInteger(v) && (v as number) >= low && (v as number) <= high;

/** A stored slot: null, a valid slot item, or undefined when it is neither. */
function readSlot(value: unknown): SlotItem | null | undefined {
	if (value === null) return null;
	if (!value || typeof value !== 'object') return undefined;
	const v = value as Record<string, unknown>;
	if (typeof v.baseId !== 'string' || !BASE_ID.test(v.baseId)) return undefined;
	if (!whole(v.tier, 1, 8) || !whole(v.enchant, 0, 4) || !whole(v.quality, 1, 5)) return undefined;
	return { baseId: v.baseId, tier: v.tier, enchant: v.enchant, quality: v.quality };
}

function readSlots(value: unknown): LoadSlots | null {
	if (!value || typeof value !== 'object') return null;
	const v = value as Record<string, unknown>;
	const slots: Partial<LoadSlots> = {};
	for (const key of SLOT_KEYS) {
		const slot = readSlot(v[key]);
		if (slot === undefined) return null;
		slots[key] = slot;
	}
	return slots as LoadSlots;
}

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
		if (!entry || typeof entry !== 'object') continue;
		const e = entry as Record<string, unknown>;
		if (typeof e.id !== 'string' || !PROFILE_ID.test(e.id) || ids.has(e.id)) continue;
		const name = typeof e.name === 'string' ? cleanName(e.name) : '';
		const slots = readSlots(e.slots);
		if (!name || !slots) continue;
		ids.add(e.id);
		out.push({ id: e.id, name, slots });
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
