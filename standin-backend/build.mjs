// Bundles the stand-in backend into one executable script whose first line names this very node
// binary, so the process runs (and is listed) as the script's own name.
import { chmod, mkdir } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { build } from 'esbuild';

const { values } = parseArgs({ options: { out: { type: 'string' }, 'test-build': { type: 'boolean', default: false } } });
if (!values.out) {
  console.error('usage: node build.mjs --out FILE [--test-build]');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const outfile = resolve(values.out);

await mkdir(dirname(outfile), { recursive: true });
await build({
  entryPoints: [resolve(here, 'src/main.ts')],
  outfile,
  bundle: true,
  platform: 'node',
  target: 'node20',
  // CommonJS: the output has no extension and no package.json beside it, so node loads it as CommonJS.
  format: 'cjs',
  banner: { js: `#!${process.execPath}` },
  define: { QUELDA_TEST_BUILD: values['test-build'] ? 'true' : 'false' },
  minifySyntax: true,
  legalComments: 'none',
  logLevel: 'warning',
});
await chmod(outfile, 0o755);
