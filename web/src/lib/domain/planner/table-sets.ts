/**
 * The saved sets of a planner through the shared set controller (the table planners, refining and
 * labourers, in one call), and the set the settings page handed over, loaded once the saved sets are read.
 */
import { confirmAction } from '$lib/platform/bridge';
import type { SavedSetView, TemplateKind } from '$lib/domain/account/character-data.svelte';
import { characterData } from '$lib/domain/account/shared-collections.svelte';
import { t } from '$lib/platform/i18n/translate.svelte';
import { takeSavedSet } from '$lib/domain/planner/saved-set-handoff';
import type { PlannerTracker } from './planner-tracker.svelte';
import { SetController, type SetContent, type SetControllerDeps } from './set-controller';

export interface SetPlanner {
	readonly rows: readonly unknown[];
	readonly tracker: PlannerTracker;
	templateContent: () => SetContent;
	loadTemplate: (set: SavedSetView) => void;
}

/** What a planner lends its saved sets; a set is named by the user unless `defaultName` proposes a name. */
export type SetHooks = Pick<SetControllerDeps, 'content' | 'hasRows' | 'track' | 'tracked' | 'apply'> &
	Partial<Pick<SetControllerDeps, 'defaultName'>>;

/** The saved sets of one kind of the active character, kept through the planner's hooks. */
export function plannerSetController(kind: TemplateKind, hooks: SetHooks): SetController {
	const data = characterData();
	return new SetController({
		sets: () => data.templatesOf(kind),
		add: (input) => data.addSavedSet(kind, input),
		update: (id, change) => data.updateSavedSet(id, change),
		remove: (id) => data.removeSavedSet(id),
		defaultName: () => null,
		...hooks,
		confirm: confirmAction,
		texts: {
			overwrite: (name) => t('crafting.savedRecipes.overwriteConfirm', { name }),
			remove: t('crafting.savedRecipes.removeConfirm')
		}
	});
}

export function tableSetController(kind: TemplateKind, planner: SetPlanner): SetController {
	return plannerSetController(kind, {
		content: () => planner.templateContent(),
		hasRows: () => planner.rows.length > 0,
		track: (id) => planner.tracker.track({ templateId: id }),
		tracked: () => planner.tracker.templateId,
		apply: (set) => planner.loadTemplate(set)
	});
}

/** Loads the set the settings page chose for this planner, if one waits, once the saved sets are read. */
export function loadHandedSet(kind: TemplateKind, controller: SetController): void {
	const handed = takeSavedSet(kind);
	if (handed)
		void characterData()
			.load()
			.then(() => controller.load(handed));
}
