/**
 * Settings of the build: the hosts of the services the page talks to. A release build sets them through
 * the VITE_* variables; the defaults name reserved example hosts.
 */
const env = import.meta.env;

export const MARKET_DATA_HOSTS = {
	europe: env.VITE_MARKET_DATA_HOST_EUROPE ?? 'https://europe.market-data.example',
	america: env.VITE_MARKET_DATA_HOST_AMERICA ?? 'https://america.market-data.example',
	asia: env.VITE_MARKET_DATA_HOST_ASIA ?? 'https://asia.market-data.example'
} as const;

export const DOWNLOAD_ORIGIN: string = env.VITE_DOWNLOAD_ORIGIN ?? 'https://tolvane-manager.example';
