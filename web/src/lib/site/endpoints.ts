/**
 * Addresses outside the page that the frame links to or loads from. A release build may set them through
 * the VITE_* variables.
 */
const env = import.meta.env;

/** The game's item render service: "/v1/item/{market id}.png". */
export const ITEM_RENDER_ORIGIN: string = env.VITE_ITEM_RENDER_ORIGIN ?? 'https://render.tolvaneonline.example';
export const DISCORD_URL: string = env.VITE_DISCORD_URL ?? 'https://discord.example/tolvane-manager';
/** Where the game's maker states its position on tools that read the game's network traffic. */
export const MAKER_STATEMENT_URL: string =
	env.VITE_MAKER_STATEMENT_URL ?? 'https://forum.tolvaneonline.example/topic/third-party-tools';
/** Where the world map's minimap images lie: "{origin}/{version}/{technical name}.webp"; none when empty. */
export const MAP_ASSETS_ORIGIN: string = env.VITE_MAP_ASSETS_ORIGIN ?? '';
export const MAP_ASSETS_VERSION: string = env.VITE_MAP_ASSETS_VERSION ?? '1';
