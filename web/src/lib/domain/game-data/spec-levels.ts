/** The highest level a specialization node reaches: combat nodes go to 120, the others to 100. */
export const maxLevelOf = (nodeId: string) => (nodeId.startsWith('COMBAT_') ? 120 : 100);
