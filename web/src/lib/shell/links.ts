/** Addresses outside the page that the frame links to. */
export const DISCORD_URL = 'https://discord.gg/tolvane-manager';
