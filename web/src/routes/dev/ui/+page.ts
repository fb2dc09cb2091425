// The gallery is a developer page: never prerendered, never rendered on a server.
export const prerender = false;
export const ssr = false;
