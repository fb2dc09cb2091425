/** Lower case with the accents removed, for comparing names and searches: "Épée" finds "epee". */
export function foldText(text: string): string {
	return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}
