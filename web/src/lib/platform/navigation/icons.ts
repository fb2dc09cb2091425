import type { Component } from 'svelte';
import HammerIcon from 'phosphor-svelte/lib/HammerIcon';
import SquaresFourIcon from 'phosphor-svelte/lib/SquaresFourIcon';
import ChartLineUpIcon from 'phosphor-svelte/lib/ChartLineUpIcon';
import FireIcon from 'phosphor-svelte/lib/FireIcon';
import PlantIcon from 'phosphor-svelte/lib/PlantIcon';
import UsersIcon from 'phosphor-svelte/lib/UsersIcon';
import CoinsIcon from 'phosphor-svelte/lib/CoinsIcon';
import ArrowsLeftRightIcon from 'phosphor-svelte/lib/ArrowsLeftRightIcon';
import WrenchIcon from 'phosphor-svelte/lib/WrenchIcon';
import MapTrifoldIcon from 'phosphor-svelte/lib/MapTrifoldIcon';
import TreePalmIcon from 'phosphor-svelte/lib/TreePalmIcon';
import BookOpenTextIcon from 'phosphor-svelte/lib/BookOpenTextIcon';
import BroadcastIcon from 'phosphor-svelte/lib/BroadcastIcon';
import ChartBarIcon from 'phosphor-svelte/lib/ChartBarIcon';
import SkullIcon from 'phosphor-svelte/lib/SkullIcon';
import SwordIcon from 'phosphor-svelte/lib/SwordIcon';
import AxeIcon from 'phosphor-svelte/lib/AxeIcon';
import CastleTurretIcon from 'phosphor-svelte/lib/CastleTurretIcon';
import PackageIcon from 'phosphor-svelte/lib/PackageIcon';
import UserIcon from 'phosphor-svelte/lib/UserIcon';
import ShieldIcon from 'phosphor-svelte/lib/ShieldIcon';
import BooksIcon from 'phosphor-svelte/lib/BooksIcon';
import GearSixIcon from 'phosphor-svelte/lib/GearSixIcon';
import StarIcon from 'phosphor-svelte/lib/StarIcon';
import type { NavIconName } from './catalogue';

export type IconComponent = Component<{
	size?: number | string;
	weight?: 'regular' | 'fill';
	class?: string;
	mirrored?: boolean;
}>;

export const NAV_ICONS: Record<NavIconName, IconComponent> = {
	Hammer: HammerIcon,
	SquaresFour: SquaresFourIcon,
	ChartLineUp: ChartLineUpIcon,
	Fire: FireIcon,
	Plant: PlantIcon,
	Users: UsersIcon,
	Coins: CoinsIcon,
	ArrowsLeftRight: ArrowsLeftRightIcon,
	Wrench: WrenchIcon,
	Map: MapTrifoldIcon,
	TreePalm: TreePalmIcon,
	BookOpenText: BookOpenTextIcon,
	Broadcast: BroadcastIcon,
	ChartBar: ChartBarIcon,
	Skull: SkullIcon,
	Sword: SwordIcon,
	Axe: AxeIcon,
	CastleTurret: CastleTurretIcon,
	Package: PackageIcon,
	User: UserIcon,
	Shield: ShieldIcon,
	Books: BooksIcon,
	GearSix: GearSixIcon,
	Star: StarIcon
};
