// The captcha relay: renders the vendor's widget for the page that frames this one and hands it the token.
// Messages go only to a framing page this relay trusts (its own origin or the desktop program's page), and
// only that page can reset the widget: a token must never reach a page that merely framed the relay.
(function () {
	'use strict';
	var SOURCE = 'tq-turnstile';
	var query = new URLSearchParams(location.search);
	var theme = query.get('theme');
	var allowed = [location.origin].concat((document.body.getAttribute('data-parents') || '').split(/\s+/).filter(Boolean));

	function parentOrigin() {
		var ancestors = location.ancestorOrigins;
		var origin = ancestors && ancestors.length > 0 ? ancestors[0] : '';
		if (!origin && document.referrer) {
			try {
				origin = new URL(document.referrer).origin;
			} catch (e) {
				origin = '';
			}
		}
		return allowed.indexOf(origin) >= 0 ? origin : null;
	}

	var target = window.parent !== window ? parentOrigin() : null;

	function post(message) {
		if (!target) return;
		message.source = SOURCE;
		window.parent.postMessage(message, target);
	}

	if (theme === 'light' || theme === 'dark') document.documentElement.style.colorScheme = theme;

	var widgetId = null;
	function postHeight() {
		post({ type: 'height', height: Math.ceil(document.body.scrollHeight) });
	}

	window.tqTurnstileReady = function () {
		widgetId = window.turnstile.render('#widget', {
			sitekey: query.get('sitekey') || '',
			action: query.get('action') || undefined,
			theme: theme === 'light' || theme === 'dark' ? theme : 'auto',
			language: query.get('lang') || 'auto',
			size: 'flexible',
			callback: function (token) {
				post({ type: 'token', token: token });
			},
			'expired-callback': function () {
				post({ type: 'expired' });
			},
			'error-callback': function (code) {
				post({ type: 'error', code: String(code) });
				return true;
			}
		});
		postHeight();
	};

	if (typeof ResizeObserver === 'function') new ResizeObserver(postHeight).observe(document.body);
	postHeight();

	window.addEventListener('message', function (event) {
		if (event.source !== window.parent || event.origin !== target) return;
		var data = event.data;
		if (data && data.source === SOURCE && data.type === 'reset' && widgetId !== null) window.turnstile.reset(widgetId);
	});
})();
