import type { CatalogueIndex, MessageTree } from '../../catalogue.svelte';

// Every namespace file of this locale is its own lazily loaded chunk.
const modules = import.meta.glob<{ default: MessageTree }>('./*.json');

const index: CatalogueIndex = Object.fromEntries(
	Object.entries(modules).map(([path, load]) => [path.slice(2, -'.json'.length), load])
);

export default index;
