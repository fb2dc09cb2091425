import { describe, expect, it } from 'vitest';
import {
	addSample,
	dragDecision,
	exitDuration,
	releaseVelocity,
	rubberBand,
	shouldDismiss,
	springDone,
	springOffset
} from './drag-physics';

describe('drag to dismiss', () => {
	it('starts only after 10 px of mostly vertical movement', () => {
		expect(dragDecision(3, 6)).toBeNull();
		expect(dragDecision(2, 12)).toBe('drag');
		expect(dragDecision(12, 2)).toBe('cancel');
		expect(dragDecision(0, -11)).toBe('drag');
	});

	it('damps upward movement and follows downward movement', () => {
		expect(rubberBand(80, 400)).toBe(80);
		expect(rubberBand(-100, 400)).toBeCloseTo(-(100 * 400 * 0.55) / (400 + 55), 6);
		// The damped offset never reaches the height's rubber limit.
		expect(Math.abs(rubberBand(-100000, 400))).toBeLessThan(400);
	});

	it('measures the release velocity over the last 100 ms of the last ten samples', () => {
		let samples = [] as ReturnType<typeof addSample>;
		for (let i = 0; i <= 20; i++) samples = addSample(samples, { t: i * 20, y: i < 15 ? 0 : (i - 14) * 10 });
		expect(samples).toHaveLength(10);
		// The last 100 ms (t 300..400) moved from 10 to 60 px.
		expect(releaseVelocity(samples)).toBeCloseTo(500, 6);
		expect(releaseVelocity(samples.slice(-1))).toBe(0);
	});

	it('dismisses past half the height, counting the projected travel', () => {
		expect(shouldDismiss(210, 0, 400)).toBe(true);
		expect(shouldDismiss(100, 0, 400)).toBe(false);
		// 100 px + 1000 px/s × 0.499 s > 200 px.
		expect(shouldDismiss(100, 1000, 400)).toBe(true);
		expect(shouldDismiss(300, -1000, 400)).toBe(false);
	});

	it.each([
		[0, 220],
		[-50, 220],
		[400, 260],
		[2000, 200],
		[100000, 120]
	])('exits at %d px/s in %d ms', (velocity, ms) => expect(exitDuration(velocity, 400)).toBeCloseTo(ms, 6));

	it('springs back without overshoot and settles', () => {
		let t = 0;
		let offset = 150;
		while (!springDone(offset, t) && t < 2000) {
			t += 16;
			offset = springOffset(150, 0, t);
			expect(offset).toBeGreaterThanOrEqual(0);
		}
		expect(t).toBeLessThan(1000);
		expect(springDone(0.1, 20)).toBe(false);
	});
});
