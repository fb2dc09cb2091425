// A single-page application: the shell serves index.html for every route and the page routes itself.
export const ssr = false;
export const prerender = false;
export const trailingSlash = 'never';
