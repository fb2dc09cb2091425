/** The router's page state as the harness has it: one fixed page. */
export const page = {
	url: new URL(globalThis.location?.href ?? 'http://localhost/crafting'),
	params: {},
	route: { id: '/crafting' },
	data: {},
	status: 200,
	error: null,
	state: {},
	form: null
};
export const navigating = { to: null, from: null, type: null };
export const updated = { current: false, check: async () => false };
