// The page's folders import one way (see README.md): a new import that points back up fails here.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { expect, test } from 'vitest';

const UI = __dirname;
// What each folder may import besides itself.
const ALLOWED: Record<string, string[]> = {
  session: ['toolbar', 'source', 'editor', 'markdown', 'styles'],
  source: ['editor', 'markdown', 'styles'],
  toolbar: ['editor', 'markdown', 'styles'],
  editor: ['markdown', 'styles'],
  markdown: [],
  styles: [],
};

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

test('imports point from the session down to the Markdown, never back', () => {
  const wrong: string[] = [];
  for (const [folder, allowed] of Object.entries(ALLOWED)) {
    for (const file of sources(join(UI, folder))) {
      for (const [, target] of readFileSync(file, 'utf8').matchAll(/^\s*(?:import|export)[^'"]*?from\s+['"](\.[^'"]+)['"]/gm)) {
        const owner = relative(UI, resolve(dirname(file), target)).split('/')[0];
        if (owner !== folder && !allowed.includes(owner)) wrong.push(`${relative(UI, file)} → ${target}`);
      }
    }
  }
  expect(wrong).toEqual([]);
});
