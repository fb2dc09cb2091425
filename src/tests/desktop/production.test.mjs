// Crafting play captured on the loopback device, where the crafting planner shows it: a craft of two
// broadswords at a forge is counted into the batch of broadswords launched from the planner while it listens
// to crafts, and the specialization board the game sends offers its levels, which once taken lower the
// focus the planner's broadswords cost.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeEnvironment } from './harness.mjs';
import { clickWhenShown, openPage, play, startCapturing, textShown } from './play.mjs';

let environment;
before(async () => {
	environment = await makeEnvironment();
});
after(() => environment.close());

const TOOL = '[data-tool="crafting"]';
const DIALOG = '[role="dialog"]';
const FIRST_ROW = `${TOOL} table tbody tr:first-child`;

/** Answers the focus the planner's crafts cost, as its summary shows it, once it is above 0 and below `below`. */
const focusShown = (below = Infinity) =>
	`const shown = /Focus\\n([\\d,]+)\\n[^\\n]*per focus point/.exec(document.querySelector('${TOOL}').innerText);
	const focus = shown ? Number(shown[1].replaceAll(',', '')) : 0;
	return focus > 0 && focus < ${below} ? focus : null;`;

test('a craft heard in game counts into the launched batch, and the board levels reach the planner', { timeout: 150000 }, async (t) => {
	const session = await startCapturing(environment, t);
	if (!session) return;
	try {
		// Ten plain tier-4 broadswords to craft with focus, launched as a batch; the planner listens to crafts.
		await openPage(session, '/crafting', 'crafting');
		await clickWhenShown(session, `${TOOL} [data-action="add"]`);
		await clickWhenShown(session, `${DIALOG} label`, 'Broadsword');
		await clickWhenShown(session, `${DIALOG} button`, 'T4');
		await clickWhenShown(session, `${DIALOG} button`, 'Add');
		await textShown(session, FIRST_ROW, /Broadsword\s*T4\.0/, 'the recipe row');
		await clickWhenShown(session, `${FIRST_ROW} [role="checkbox"][aria-label="Craft"]`);
		await clickWhenShown(session, `${FIRST_ROW} [role="switch"]`);
		await clickWhenShown(session, `${TOOL} [data-action="start-craft"]`);
		await clickWhenShown(session, `${DIALOG} button`, 'Start Craft');
		await session.waitFor(`return !!document.querySelector('${TOOL} [data-slot="started"]')`);
		await clickWhenShown(session, `${TOOL} [data-setting="craftListen"][aria-checked="false"]`);
		const focusBefore = await session.waitFor(focusShown());

		await play(session, 'craft');
		await textShown(session, `${TOOL} [data-slot="last-craft"]`, /counted in your crafts in progress/, 'the craft heard');
		await clickWhenShown(session, `${TOOL} [role="tab"]`, 'Tracking');
		const made = await session.waitFor(
			`const field = document.querySelector('${TOOL} [data-slot="tracking"] tr[data-item] input'); return field && field.value !== '0' ? field.value : null;`
		);
		assert.equal(made, '2', 'both swords made count into the batch');

		await play(session, 'board');
		await clickWhenShown(session, `${TOOL} [data-action="specializations"]`);
		await textShown(session, `${DIALOG} [data-slot="board-pending"]`, /differs from your levels in 3 nodes/, 'the board found');
		await clickWhenShown(session, `${DIALOG} [data-action="board-apply"]`);
		await textShown(session, `${DIALOG} [data-slot="board-synced"]`, /./, 'the levels taken');
		const levels = await session.execute(
			`return ['CRAFT_SWORD_MAIN_SWORD', 'CRAFT_SWORD_MASTERY'].map((id) => document.querySelector('${DIALOG} [data-node="' + id + '"] input')?.value)`
		);
		assert.deepEqual(levels, ['65', '40'], 'the broadsword node and the sword mastery at the board levels');
		// 65 levels of the node and 40 of the mastery: 26 % of the focus is left.
		await textShown(session, `${DIALOG} [data-node="CRAFT_SWORD_MAIN_SWORD"]`, /26% base focus/, 'the focus left');
		await session.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
		await session.waitFor(`return !document.querySelector('${DIALOG}')`);
		const focusAfter = await session.waitFor(focusShown(focusBefore));
		assert.ok(Math.abs(focusAfter / focusBefore - 0.26) < 0.01, `${focusBefore} focus became ${focusAfter}`);
	} finally {
		await session.end();
	}
});
