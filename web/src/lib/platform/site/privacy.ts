/** The privacy page's sections, in order; every text is a message of the "privacy" namespace. */
import { MAKER_STATEMENT_URL } from '$lib/platform/build-settings';

export interface PrivacySection {
	title: string;
	paragraphs?: string[];
	items?: string[];
	closing?: string[];
	/** A link to a source, shown after the section's texts. */
	source?: { label: string; href: string };
}

/** "Last updated": 18 November 2026. */
export const PRIVACY_UPDATED = Date.UTC(2026, 10, 18);

export const PRIVACY_SECTIONS: readonly PrivacySection[] = [
	{
		title: 'privacy.local.title',
		paragraphs: ['privacy.local.text', 'privacy.local.servicesIntro'],
		items: [
			'privacy.local.tqdp',
			'privacy.local.icons',
			'privacy.local.gameinfo',
			'privacy.local.analytics',
			'privacy.local.errorTracker',
			'privacy.local.github'
		],
		closing: [
			'privacy.local.usage',
			'privacy.local.usageKept',
			'privacy.local.errors',
			'privacy.local.capture',
			'privacy.local.makerStatement'
		],
		source: { label: 'privacy.local.makerStatementLink', href: MAKER_STATEMENT_URL }
	},
	{
		title: 'privacy.account.title',
		paragraphs: ['privacy.account.text'],
		items: ['privacy.account.email', 'privacy.account.discord']
	},
	{ title: 'privacy.stored.title', paragraphs: ['privacy.stored.text', 'privacy.stored.totals'] },
	{ title: 'privacy.device.title', paragraphs: ['privacy.device.text'] },
	{
		title: 'privacy.sessions.title',
		paragraphs: [
			'privacy.sessions.length',
			'privacy.sessions.keychain',
			'privacy.sessions.limits',
			'privacy.sessions.logs'
		]
	},
	{
		title: 'privacy.retention.title',
		items: [
			'privacy.retention.account',
			'privacy.retention.codes',
			'privacy.retention.sessions',
			'privacy.retention.usage',
			'privacy.retention.errors',
			'privacy.retention.backups'
		]
	},
	{
		title: 'privacy.control.title',
		paragraphs: ['privacy.control.export', 'privacy.control.signOut', 'privacy.control.delete']
	},
	{
		title: 'privacy.services.title',
		items: ['privacy.services.host', 'privacy.services.email', 'privacy.services.turnstile', 'privacy.services.discord']
	},
	{ title: 'privacy.basis.title', paragraphs: ['privacy.basis.text', 'privacy.basis.errors'] },
	{ title: 'privacy.rights.title', paragraphs: ['privacy.rights.text'] }
];
