import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

/**
 * Real Markdown of at least `bytes` bytes: the README files of the installed
 * packages, one after another, repeated when they run out.
 */
export function largeMarkdown(bytes: number, root = 'node_modules'): string {
  const readmes: string[] = [];
  const visit = (dir: string, depth: number) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (/^readme\.md$/i.test(name)) readmes.push(readFileSync(path, 'utf8'));
      else if (depth > 0 && !name.startsWith('.') && statSync(path).isDirectory()) visit(path, depth - 1);
    }
  };
  visit(root, 2);
  if (readmes.length === 0) throw new Error('no README files found');
  let text = '';
  for (let i = 0; text.length < bytes; i++) text += readmes[i % readmes.length].replace(/\r\n?/g, '\n') + '\n\n';
  return text;
}
