/** Pointer handling of a bottom sheet dragged down by its header; loaded on the first drag. */
import {
	addSample,
	dragDecision,
	exitDuration,
	releaseVelocity,
	rubberBand,
	shouldDismiss,
	springDone,
	springOffset,
	type Sample
} from './drag-physics';

export interface SheetDragOptions {
	/** The element that moves. */
	sheet: HTMLElement;
	/** Called once the sheet has left the screen. */
	onDismiss: () => void;
}

/** Follows one pointer from its press on the header until release, then dismisses or springs back. */
export function followSheetDrag(start: PointerEvent, { sheet, onDismiss }: SheetDragOptions): void {
	if (start.button !== 0) return;
	const height = sheet.getBoundingClientRect().height || 1;
	const x0 = start.clientX;
	const y0 = start.clientY;
	let dragging = false;
	let samples: Sample[] = [];
	let offset = 0;

	const move = (e: PointerEvent) => {
		if (e.pointerId !== start.pointerId) return;
		if (!dragging) {
			const decision = dragDecision(e.clientX - x0, e.clientY - y0);
			if (decision === null) return;
			if (decision === 'cancel') return stop();
			dragging = true;
			sheet.style.transition = 'none';
		}
		e.preventDefault();
		offset = rubberBand(e.clientY - y0, height);
		samples = addSample(samples, { t: e.timeStamp, y: offset });
		sheet.style.transform = `translateY(${offset}px)`;
	};

	const up = (e: PointerEvent) => {
		if (e.pointerId !== start.pointerId) return;
		stop();
		if (!dragging) return;
		const velocity = releaseVelocity(samples);
		if (shouldDismiss(offset, velocity, height)) {
			const duration = exitDuration(velocity, height);
			sheet.style.transition = `transform ${duration}ms cubic-bezier(0.2, 0.8, 0.4, 1)`;
			sheet.style.transform = `translateY(${height}px)`;
			// A sheet already at its end has nothing to animate and gets no transitionend: a timer stands in.
			let gone = false;
			const dismiss = () => {
				if (gone) return;
				gone = true;
				clearTimeout(timer);
				onDismiss();
			};
			const timer = setTimeout(dismiss, duration + 50);
			sheet.addEventListener('transitionend', dismiss, { once: true });
		} else springBack(sheet, offset, velocity);
	};

	function stop() {
		window.removeEventListener('pointermove', move);
		window.removeEventListener('pointerup', up);
		window.removeEventListener('pointercancel', up);
	}

	window.addEventListener('pointermove', move, { passive: false });
	window.addEventListener('pointerup', up);
	window.addEventListener('pointercancel', up);
}

function springBack(sheet: HTMLElement, from: number, velocity: number) {
	const began = performance.now();
	const frame = (now: number) => {
		const t = now - began;
		const y = springOffset(from, velocity, t);
		if (springDone(y, t)) {
			sheet.style.transform = '';
			sheet.style.transition = '';
			return;
		}
		sheet.style.transform = `translateY(${y}px)`;
		requestAnimationFrame(frame);
	};
	requestAnimationFrame(frame);
}
