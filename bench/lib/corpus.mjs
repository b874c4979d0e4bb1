// Real Markdown of a given size: the README files of the installed npm packages, one after
// another in a fixed order, cut at a line break.
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

function readmes(root) {
  const found = [];
  const visit = (dir, depth) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (/^readme\.md$/i.test(name)) found.push(readFileSync(path, 'utf8').replace(/\r\n?/g, '\n'));
      else if (depth > 0 && !name.startsWith('.') && statSync(path).isDirectory()) visit(path, depth - 1);
    }
  };
  visit(root, 2);
  return found;
}

export function writeCorpus(dir, sizes, root = 'node_modules') {
  const all = readmes(root);
  if (all.length === 0) throw new Error('no README files under node_modules');
  const files = {};
  for (const [label, bytes] of Object.entries(sizes)) {
    const parts = [];
    for (let i = 0, length = 0; length < bytes; i++) {
      parts.push(all[i % all.length] + '\n\n');
      length += Buffer.byteLength(parts.at(-1));
    }
    let cut = Buffer.from(parts.join('')).subarray(0, bytes).toString('utf8');
    cut = cut.slice(0, cut.lastIndexOf('\n') + 1).replace(/\uFFFD$/, '');
    files[label] = join(dir, `readmes-${label}.md`);
    writeFileSync(files[label], cut);
  }
  return files;
}
