/** The motion of a bottom sheet dragged by its header: when to start, how far it follows, when it goes. */

export const DRAG_START_PX = 10;
export const RUBBER_BAND = 0.55;
export const VELOCITY_WINDOW_MS = 100;
export const MAX_SAMPLES = 10;
/** Travel after release at a deceleration of 0.998 per millisecond: v / 1000 × 0.998 / (1 − 0.998). */
export const PROJECTION_MS = 499;
export const SPRING_PERIOD_S = 0.3;

export interface Sample {
	t: number;
	y: number;
}

/** A drag starts once the pointer moved far enough and mostly vertically; null while undecided. */
export function dragDecision(dx: number, dy: number): 'drag' | 'cancel' | null {
	if (Math.hypot(dx, dy) < DRAG_START_PX) return null;
	return Math.abs(dy) > Math.abs(dx) ? 'drag' : 'cancel';
}

/** The sheet's offset for a pointer offset; upward movement is damped. */
export function rubberBand(offset: number, height: number): number {
	if (offset >= 0) return offset;
	return -((-offset * height * RUBBER_BAND) / (height + RUBBER_BAND * -offset));
}

/** Keeps at most the last ten samples. */
export function addSample(samples: readonly Sample[], sample: Sample): Sample[] {
	return [...samples, sample].slice(-MAX_SAMPLES);
}

/** Downward speed in pixels per second over the samples of the last 100 ms. */
export function releaseVelocity(samples: readonly Sample[]): number {
	if (samples.length < 2) return 0;
	const last = samples[samples.length - 1];
	const recent = samples.filter((s) => last.t - s.t <= VELOCITY_WINDOW_MS);
	const first = recent[0];
	const dt = last.t - first.t;
	return dt > 0 ? ((last.y - first.y) / dt) * 1000 : 0;
}

export function projectedTravel(velocity: number): number {
	return (velocity / 1000) * PROJECTION_MS;
}

export function shouldDismiss(offset: number, velocity: number, height: number): boolean {
	return offset + projectedTravel(velocity) > height / 2;
}

/** Duration of the exit once dismissed. */
export function exitDuration(velocity: number, height: number): number {
	if (!(velocity > 0)) return 220;
	return Math.min(260, Math.max(120, (height / velocity) * 1000));
}

/**
 * A critically damped spring back to 0 from an offset and velocity (px/s), sampled at time t (ms).
 * Returns the offset at t.
 */
export function springOffset(from: number, velocity: number, t: number): number {
	const omega = (2 * Math.PI) / SPRING_PERIOD_S;
	const s = t / 1000;
	return (from + (velocity + omega * from) * s) * Math.exp(-omega * s);
}

/** The spring stops once within half a pixel of rest, after at least 50 ms. */
export function springDone(offset: number, t: number): boolean {
	return t >= 50 && Math.abs(offset) < 0.5;
}
