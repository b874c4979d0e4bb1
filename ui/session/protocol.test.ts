// The page's protocol table is the generator's output for the one description, to the byte:
// a name, an argument or a type changed in either place alone fails here.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';

const ROOT = join(__dirname, '../..');

test('protocol-table.ts is what protocol/page-protocol.json gives (npm run protocol rewrites it)', () => {
  const generated = execFileSync('node', [join(ROOT, 'protocol/generate.mjs'), '--ts', '-'], { encoding: 'utf8' });
  expect(readFileSync(join(__dirname, 'protocol-table.ts'), 'utf8')).toBe(generated);
});
