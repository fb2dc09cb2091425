declare module 'virtual:guides' {
	const guides: Record<string, import('./index').Guide[]>;
	export default guides;
}
