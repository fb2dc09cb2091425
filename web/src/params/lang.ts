import type { ParamMatcher } from '@sveltejs/kit';
import { isLocalePrefix } from '$lib/platform/i18n/locales';

export const match: ParamMatcher = (param) => isLocalePrefix(param);
