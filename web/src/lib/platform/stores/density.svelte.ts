/** Row density of tables and lists, kept straight in local storage for the boot script. */
import { writeLocal } from './theme.svelte';

export type Density = 'comfortable' | 'compact';
export const DENSITY_KEY = 'tq-manager:density';
const DENSITIES: readonly Density[] = ['comfortable', 'compact'];

export class DensityStore {
	current = $state<Density>('comfortable');
	readonly isCompact = $derived(this.current === 'compact');

	/** Takes the density the boot script wrote onto the document element. */
	boot(): void {
		this.current = document.documentElement.dataset.density === 'compact' ? 'compact' : 'comfortable';
	}

	set(value: string): void {
		if (!DENSITIES.includes(value as Density)) return;
		this.current = value as Density;
		writeLocal(DENSITY_KEY, this.current);
		document.documentElement.dataset.density = this.current;
	}
}

export const density = new DensityStore();
