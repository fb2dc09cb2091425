import { Popover as Kit } from 'bits-ui';
import Content from './popover-content.svelte';

const Root = Kit.Root;
const Trigger = Kit.Trigger;
const Close = Kit.Close;

export { Root, Trigger, Content, Close };
