// @vitest-environment node
// The committed font faces are what the generator makes from the installed packages, and every
// file they name exists: an update of a font package cannot leave the page pointing at nothing.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
// @ts-expect-error plain JavaScript module without types
import { FAMILIES, fontFaces } from './generate.mjs';

const require = createRequire(import.meta.url);
const committed = readFileSync(new URL('fonts.css', import.meta.url), 'utf8');

describe('bundled font faces', () => {
  it('are the generator output for the installed packages', () => {
    expect(committed).toBe(fontFaces());
  });

  it('name only woff2 files that exist, each with a unicode range, for every family', () => {
    const sources = [...committed.matchAll(/url\('([^']+)'\)/g)].map((m) => m[1]);
    expect(sources.length).toBe(committed.match(/unicode-range:/g)?.length);
    for (const source of sources) {
      expect(source).toMatch(/\.woff2$/);
      expect(existsSync(require.resolve(source)), source).toBe(true);
    }
    for (const { family } of FAMILIES as { family: string }[]) expect(committed).toContain(`font-family: '${family}';`);
  });
});
