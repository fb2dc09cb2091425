// The stream overlay: draws the published view, fed by the overlay server's event stream in a streaming
// program's browser source, or by the stream designer's messages when it runs in a frame as its preview.
// Every text is set as text content, never as markup; the shown tree is brought in line with each new
// drawing by a keyed morph, so icons are not fetched again, bars slide and only new loot rows animate.
(() => {
	'use strict';

	const root = document.getElementById('root');
	const imageOrigin = document.querySelector('meta[name="tq-item-images"]')?.getAttribute('content') ?? '';
	const inPreview = window.parent !== window;

	let view = null;
	let online = inPreview;

	// ---- reading the view ----------------------------------------------------------------------------

	const text = (value) => (typeof value === 'string' ? value : '');
	// Fields shown as given: null or absent shows nothing.
	const given = (value) => (value === null || value === undefined ? '' : String(value));
	const number = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
	const isObject = (value) => typeof value === 'object' && value !== null;

	function tierLevel(value) {
		return Number.isInteger(value) && value >= 1 && value <= 8 ? value : 1;
	}

	function iconUrl(id, size) {
		return `${imageOrigin}/v1/item/${encodeURIComponent(id)}.png?size=${size}`;
	}

	// ---- building a drawing --------------------------------------------------------------------------

	function element(tag, className, content) {
		const node = document.createElement(tag);
		if (className) node.className = className;
		if (content !== undefined) node.textContent = content;
		return node;
	}

	function keyed(node, key) {
		node.setAttribute('data-key', key);
		return node;
	}

	function icon(id, size, className) {
		const image = element('img', className);
		image.setAttribute('src', iconUrl(id, size));
		image.setAttribute('alt', '');
		image.setAttribute('loading', 'eager');
		return image;
	}

	function meterPanel(section) {
		const panel = keyed(element('section', 'panel meter'), `s:${text(section.key)}`);
		panel.append(element('div', 'title', text(section.title)));
		const weapons = section.weapons === true;
		for (const row of Array.isArray(section.rows) ? section.rows : []) {
			if (!isObject(row)) continue;
			const me = row.me === true;
			const line = keyed(element('div', ['meter-row', me && 'me', !weapons && 'no-weapon'].filter(Boolean).join(' ')), text(row.key));
			if (me) line.setAttribute('data-me', '');
			const bar = element('div', 'bar');
			bar.setAttribute('style', `width: ${Math.min(1, Math.max(0, number(row.bar, 0))) * 100}%`);
			line.append(bar);
			if (weapons) {
				const weapon = text(row.weapon);
				line.append(weapon ? icon(weapon, 44, 'weapon') : element('span', 'weapon'));
			}
			line.append(element('span', 'name', text(row.name)));
			line.append(element('span', 'value figure', text(row.value)));
			line.append(element('span', 'percent figure', given(row.percent)));
			panel.append(line);
		}
		if (section.empty !== undefined && section.empty !== null) panel.append(element('div', 'empty', given(section.empty)));
		return panel;
	}

	function statsPanel(section) {
		const panel = keyed(element('section', 'panel stats'), `s:${text(section.key)}`);
		const tiles = element('div', 'tiles');
		for (const tile of Array.isArray(section.tiles) ? section.tiles : []) {
			if (!isObject(tile)) continue;
			const box = keyed(element('div', 'tile'), text(tile.key));
			box.append(element('div', 'tile-label', text(tile.label)));
			const tone = text(tile.tone);
			box.append(element('div', tone ? `tile-value figure tone-${tone}` : 'tile-value figure', text(tile.value)));
			tiles.append(box);
		}
		panel.append(tiles);
		return panel;
	}

	function lootPanel(section) {
		const panel = keyed(element('section', 'panel loot'), `s:${text(section.key)}`);
		panel.append(element('div', 'title', text(section.title)));
		const icons = section.icons === true;
		for (const row of Array.isArray(section.rows) ? section.rows : []) {
			if (!isObject(row)) continue;
			const line = keyed(element('div', `loot-row tier-${tierLevel(row.tierLevel)}${icons ? '' : ' no-icon'}`), text(row.key));
			if (icons) {
				const slot = element('div', 'slot');
				const id = text(row.icon);
				if (id) slot.append(icon(id, 64));
				line.append(slot);
			}
			const quantity = text(row.quantity);
			const about = element('div', 'about');
			about.append(element('div', 'name', quantity ? `${text(row.name)} ${quantity}` : text(row.name)));
			about.append(element('div', 'tier', text(row.tier)));
			line.append(about);
			line.append(element('span', 'loot-value figure', given(row.value)));
			panel.append(line);
		}
		if (section.empty !== undefined && section.empty !== null) panel.append(element('div', 'empty', given(section.empty)));
		return panel;
	}

	const panels = { meter: meterPanel, stats: statsPanel, loot: lootPanel };

	function badge(address) {
		const node = keyed(element('div', 'badge'), 'badge');
		if (!online) node.append(element('span', 'offline', '● '));
		node.append(document.createTextNode(address));
		return node;
	}

	// ---- keyed morph -----------------------------------------------------------------------------------

	const keyOf = (node) => (node.nodeType === Node.ELEMENT_NODE ? node.getAttribute('data-key') : null);

	function morph(shown, fresh) {
		if (shown.nodeType !== Node.ELEMENT_NODE) {
			if (shown.nodeValue !== fresh.nodeValue) shown.nodeValue = fresh.nodeValue;
			return;
		}
		for (const name of shown.getAttributeNames()) {
			if (!fresh.hasAttribute(name)) shown.removeAttribute(name);
		}
		for (const name of fresh.getAttributeNames()) {
			const value = fresh.getAttribute(name);
			if (shown.getAttribute(name) !== value) shown.setAttribute(name, value);
		}
		morphChildren(shown, fresh);
	}

	function morphChildren(shown, fresh) {
		const wanted = Array.from(fresh.childNodes);
		const byKey = new Map();
		for (const child of shown.childNodes) {
			const key = keyOf(child);
			if (key !== null && !byKey.has(key)) byKey.set(key, child);
		}
		wanted.forEach((next, i) => {
			const current = shown.childNodes[i] ?? null;
			const key = keyOf(next);
			const match = key !== null ? byKey.get(key) : undefined;
			if (match) {
				byKey.delete(key);
				if (match !== current) shown.insertBefore(match, current);
				morph(match, next);
			} else if (current && key === null && keyOf(current) === null && current.nodeName === next.nodeName) {
				morph(current, next);
			} else {
				shown.insertBefore(next.cloneNode(true), current);
			}
		});
		while (shown.childNodes.length > wanted.length) shown.lastChild.remove();
	}

	// ---- drawing ---------------------------------------------------------------------------------------

	function draw() {
		if (!isObject(view) || !Array.isArray(view.sections)) return;
		const look = isObject(view.look) ? view.look : {};
		const style = document.documentElement.style;
		style.setProperty('--panel-opacity', String(number(look.backgroundOpacity, 0)));
		style.setProperty('--radius', `${number(look.radius, 0)}px`);
		style.setProperty('--scale', String(number(look.scale, 1)));
		if (look.layout === 'horizontal') root.className = 'horizontal';
		else root.removeAttribute('class');

		const fresh = document.createElement('div');
		for (const section of view.sections) {
			const build = isObject(section) && Object.hasOwn(panels, section.kind) ? panels[section.kind] : null;
			if (build) fresh.append(build(section));
		}
		if (look.showBadge === true && typeof view.badge === 'string' && view.badge !== '') fresh.append(badge(view.badge));
		morphChildren(root, fresh);
	}

	function receive(data) {
		if (typeof data === 'string') {
			try {
				view = JSON.parse(data);
			} catch {
				return;
			}
		} else {
			view = data;
		}
		draw();
	}

	// ---- start-up --------------------------------------------------------------------------------------

	if (inPreview) {
		window.addEventListener('message', (event) => {
			if (event.origin !== location.origin || event.source !== window.parent) return;
			if (!isObject(event.data) || event.data.type !== 'tq-overlay-view') return;
			receive(event.data.view);
		});
		window.parent.postMessage({ type: 'tq-overlay-ready' }, location.origin);
	} else {
		const token = new URLSearchParams(location.search).get('k') ?? '';
		const source = new EventSource(`/events?k=${encodeURIComponent(token)}`);
		source.addEventListener('open', () => {
			online = true;
			draw();
		});
		source.addEventListener('view', (event) => receive(event.data));
		source.addEventListener('error', () => {
			online = false;
			draw();
		});
	}
})();
