/** Resource return rates of crafting and refining, by place, focus and daily production bonus. */
import { clamp, num, oneDecimal } from './numbers';

/** [no focus, focus, no focus +10, no focus +20, focus +10, focus +20] */
type CityRates = readonly [number, number, number, number, number, number];

const CITY: { crafting: [CityRates, CityRates]; refining: [CityRates, CityRates] } = {
	// [without the city's production bonus, royal city with it]
	crafting: [
		[15.3, 43.5, 21.9, 27.5, 46.5, 49.2],
		[24.8, 47.9, 30.1, 34.6, 50.5, 52.8]
	],
	refining: [
		[15.3, 43.5, 21.9, 27.5, 46.5, 49.2],
		[36.7, 53.9, 40.5, 43.8, 55.9, 57.8]
	]
};

/** Hideout rows by zone quality 1..6 then power level 1..9: [no focus, focus, no focus +10, focus +10, focus +20]. */
const HIDEOUT: readonly (readonly [number, number, number, number, number])[] = [
	[9.9, 37.5, 17.4, 41.2, 44.4],
	[17.2, 41.1, 23.5, 44.4, 47.3],
	[22.8, 44, 28.3, 46.9, 49.6],
	[27.1, 46.3, 32.1, 49, 51.5],
	[30.6, 48.2, 35.1, 50.7, 53.1],
	[33.2, 49.7, 37.4, 52.1, 54.3],
	[35.7, 51.1, 39.6, 53.4, 55.5],
	[38, 52.4, 41.6, 54.6, 56.6],
	[40.1, 53.7, 43.5, 55.8, 57.6],
	[13.8, 39.4, 20.6, 42.9, 45.9],
	[20.5, 42.8, 26.3, 45.9, 48.7],
	[25.7, 45.5, 30.8, 48.3, 50.9],
	[29.7, 47.7, 34.3, 50.3, 52.7],
	[32.9, 49.5, 37.1, 51.9, 54.1],
	[35.4, 50.9, 39.3, 53.2, 55.3],
	[37.7, 52.3, 41.3, 54.4, 56.4],
	[39.8, 53.5, 43.3, 55.6, 57.5],
	[41.9, 54.8, 45.1, 56.7, 58.5],
	[17.4, 41.2, 23.7, 44.4, 47.4],
	[23.5, 44.4, 29, 47.3, 49.9],
	[28.3, 46.9, 33.1, 49.6, 52],
	[32.1, 49, 36.4, 51.5, 53.8],
	[35.1, 50.7, 39, 53.1, 55.2],
	[37.4, 52.1, 41.1, 54.3, 56.3],
	[39.6, 53.4, 43, 55.5, 57.4],
	[41.6, 54.6, 44.8, 56.6, 58.4],
	[43.5, 55.8, 46.5, 57.6, 59.3],
	[20.6, 42.9, 26.5, 45.9, 48.7],
	[26.3, 45.9, 31.4, 48.7, 51.2],
	[30.8, 48.3, 35.3, 50.9, 53.2],
	[34.3, 50.3, 38.4, 52.7, 54.8],
	[37.1, 51.9, 40.8, 54.1, 56.1],
	[39.3, 53.2, 42.8, 55.3, 57.2],
	[41.3, 54.4, 44.6, 56.4, 58.2],
	[43.3, 55.6, 46.3, 57.5, 59.2],
	[45.1, 56.7, 47.9, 58.5, 60.2],
	[23.7, 44.4, 29.1, 47.4, 50],
	[29, 47.3, 33.7, 49.9, 52.3],
	[33.1, 49.6, 37.3, 52, 54.2],
	[36.4, 51.5, 40.2, 53.8, 55.8],
	[39, 53.1, 42.5, 55.2, 57.1],
	[41.1, 54.3, 44.4, 56.3, 58.1],
	[43, 55.5, 46.1, 57.4, 59.1],
	[44.8, 56.6, 47.7, 58.4, 60],
	[46.5, 57.6, 49.2, 59.3, 60.9],
	[26.5, 45.9, 31.5, 48.7, 51.2],
	[31.4, 48.7, 35.8, 51.2, 53.4],
	[35.3, 50.9, 39.2, 53.2, 55.3],
	[38.4, 52.7, 41.9, 54.8, 56.8],
	[40.8, 54.1, 44.1, 56.1, 58],
	[42.8, 55.3, 45.9, 57.2, 59],
	[44.6, 56.4, 47.5, 58.2, 59.9],
	[46.3, 57.5, 49, 59.2, 60.8],
	[47.9, 58.5, 50.5, 60.2, 61.7]
];

/** A return rate r (percent) raised by b points of production bonus. */
export function raiseReturnRate(r: number, b: number): number {
	const bonus = 1 / (1 - r / 100) - 1 + b / 100;
	return (1 - 1 / (1 + bonus)) * 100;
}

export interface ReturnRateInput {
	useFocus?: boolean;
	/** Daily production bonus in points: 0, 10 or 20. */
	bonus?: number;
	hideout?: boolean;
	royalBonus?: boolean;
	refining?: boolean;
	/** Hideout zone quality, 1..6. */
	quality?: number;
	/** Hideout power level, 1..9. */
	level?: number;
}

const bonusStep = (bonus: number) => (bonus >= 20 ? 20 : bonus >= 10 ? 10 : 0);

function hideoutRate(focus: boolean, step: number, quality: unknown, level: unknown): number {
	const q = clamp(Math.round(num(quality) || 1), 1, 6);
	const l = clamp(Math.round(num(level) || 1), 1, 9);
	const [plain, focused, plain10, focus10, focus20] = HIDEOUT[(q - 1) * 9 + (l - 1)];
	if (focus) return step === 20 ? focus20 : step === 10 ? focus10 : focused;
	return step === 20 ? raiseReturnRate(plain10, 10) : step === 10 ? plain10 : plain;
}

export function returnRateFor(input: ReturnRateInput): number {
	const focus = !!input.useFocus;
	const step = bonusStep(num(input.bonus));
	let rate: number;
	if (input.hideout) rate = hideoutRate(focus, step, input.quality, input.level);
	else {
		const r = CITY[input.refining ? 'refining' : 'crafting'][input.royalBonus ? 1 : 0];
		rate = focus ? (step === 20 ? r[5] : step === 10 ? r[4] : r[1]) : step === 20 ? r[3] : step === 10 ? r[2] : r[0];
	}
	return oneDecimal(clamp(rate, 0, 100));
}
