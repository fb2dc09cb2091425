import type { ParamMatcher } from '@sveltejs/kit';
import { isLocalePrefix } from '$lib/i18n/locales';

export const match: ParamMatcher = (param) => isLocalePrefix(param);
