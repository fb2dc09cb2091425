import { DropdownMenu as Kit } from 'bits-ui';
import Content from './menu-content.svelte';
import Item from './menu-item.svelte';
import RadioItem from './menu-radio-item.svelte';
import CheckboxItem from './menu-checkbox-item.svelte';
import Label from './menu-label.svelte';
import Separator from './menu-separator.svelte';

const Root = Kit.Root;
const Trigger = Kit.Trigger;
const Group = Kit.Group;
const RadioGroup = Kit.RadioGroup;

export { Root, Trigger, Content, Item, Group, RadioGroup, RadioItem, CheckboxItem, Label, Separator };
