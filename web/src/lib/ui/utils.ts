import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/** Joins class values and lets later Tailwind classes override earlier ones of the same kind. */
export function cn(...inputs: ClassValue[]): string {
	return twMerge(clsx(inputs));
}
