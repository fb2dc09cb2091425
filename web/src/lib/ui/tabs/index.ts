import { Tabs as Kit } from 'bits-ui';
import List from './tabs-list.svelte';
import Trigger from './tabs-trigger.svelte';

const Root = Kit.Root;
const Content = Kit.Content;

export { Root, List, Trigger, Content };
