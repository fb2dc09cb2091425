import { pageLoader } from '$lib/page/loaders';

export const load = pageLoader('guide');
