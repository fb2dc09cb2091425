import { pageLoader } from '$lib/app/page/loaders';

export const load = pageLoader('home');
