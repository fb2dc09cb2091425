// Writes the page's game-data modules from the sample world: runs the generator (tools/sample-world), the one
// TQ_SAMPLE_WORLD names (the native build passes its own) or else one it builds in build/page-data, and wraps
// each table as a module that keeps the JSON as text until first read. It also draws the world map's tiles
// and minimaps into build/page-data/map-assets, the folder an asset host serves as its map-tile folder (the
// browser tests serve it from a loopback fake). Nothing generated is committed; this runs before the build,
// the checks and the unit tests.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const repo = join(web, '..');
const out = join(web, 'src/lib/domain/game-data/generated');
const stamp = join(out, '.stamp');
const buildDir = join(repo, 'build/page-data');
const binary = process.env.TQ_SAMPLE_WORLD ?? join(buildDir, 'tools/sample-world/tq-sample-world');
const mapAssets = join(buildDir, 'map-assets');

function newest(dirs) {
	let time = 0;
	for (const dir of dirs) {
		for (const name of readdirSync(dir, { recursive: true })) {
			const path = join(dir, String(name));
			if (statSync(path).isFile()) time = Math.max(time, statSync(path).mtimeMs);
		}
	}
	return time;
}

const sources = [join(repo, 'tools/sample-world'), join(repo, 'libs/core'), join(web, 'scripts')];
const inputsTime = newest(sources);
const fresh = existsSync(stamp) && existsSync(mapAssets) && statSync(stamp).mtimeMs >= inputsTime;
if (fresh && (process.env.TQ_SAMPLE_WORLD || existsSync(binary))) process.exit(0);

const run = (cmd, args) => execFileSync(cmd, args, { stdio: ['ignore', 'ignore', 'inherit'] });

if (!process.env.TQ_SAMPLE_WORLD) {
	if (!existsSync(join(buildDir, 'build.ninja'))) {
		run('cmake', ['-S', repo, '-B', buildDir, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release', '-DTQ_DEVELOPER=OFF']);
	}
	run('cmake', ['--build', buildDir, '--target', 'tq_sample_world']);
}
// The page's benchmarks draw the full-size world with the same generator: a standalone run leaves one built.
if (fresh) process.exit(0);

const tables = join(buildDir, 'page-tables');
rmSync(tables, { recursive: true, force: true });
rmSync(mapAssets, { recursive: true, force: true });
run(binary, ['--page-out', tables, '--map-assets', mapAssets]);

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'item-names'), { recursive: true });
const header = '// Generated from the sample world by scripts/game-data.mjs; do not edit.\n';
for (const file of readdirSync(tables)) {
	const text = readFileSync(join(tables, file), 'utf8');
	const literal = JSON.stringify(text);
	const names = /^item-names-(.+)\.json$/.exec(file);
	if (names) {
		writeFileSync(
			join(out, 'item-names', `${names[1]}.js`),
			`${header}import { registerItemNames } from '../../item-names.svelte';\n\nregisterItemNames(${JSON.stringify(names[1])}, JSON.parse(${literal}));\n`
		);
	} else {
		writeFileSync(join(out, file.replace(/\.json$/, '.js')), `${header}export default ${literal};\n`);
		writeFileSync(
			join(out, file.replace(/\.json$/, '.d.ts')),
			`${header}declare const text: string;\nexport default text;\n`
		);
	}
}
writeFileSync(stamp, '');
